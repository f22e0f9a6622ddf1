// The one serialiser of the page's events (run/events.h): a described struct becomes a Value
// (base/json_text.h), which the event stream writes as JSON and the log in its "%v" form. An
// event's payload is a key-value table, so its members stand in ascending order of their keys; a
// struct inside it (a TV in a list) is a record, its members in declared order. A member is
// written under its own name; an empty optional member is left out. The same walk gives an
// event's shape, the members the page may read, for the page tests. Pure code.
#pragma once

#include <boost/describe/members.hpp>
#include <boost/describe/modifiers.hpp>
#include <boost/mp11/algorithm.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json_text.h"

namespace kivano {

namespace event_value_detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <class T>
inline constexpr bool kDescribed = boost::describe::has_describe_members<T>::value;

// A struct's own members and those of its described bases.
template <class T>
using Members = boost::describe::describe_members<T, boost::describe::mod_public |
                                                         boost::describe::mod_inherited>;

template <class T>
Value valueOf(const T& value);

// Calls put(name, value) for each member that is there, in declared order.
template <class T, class Put>
void forEachMember(const T& object, Put&& put) {
  boost::mp11::mp_for_each<Members<T>>([&](auto member) {
    const auto& field = object.*member.pointer;
    if constexpr (IsOptional<std::remove_cvref_t<decltype(field)>>::value) {
      if (field) put(member.name, valueOf(*field));
    } else {
      put(member.name, valueOf(field));
    }
  });
}

template <class T>
Value valueOf(const T& value) {
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> ||
                std::is_same_v<T, int>) {
    return Value(value);
  } else if constexpr (IsVector<T>::value) {
    List list;
    list.reserve(value.size());
    for (const auto& element : value) list.push_back(valueOf(element));
    return list;
  } else {
    static_assert(kDescribed<T>, "an event member is a text, an int, a bool, a list or a record");
    Record record;
    forEachMember(value, [&](const char* name, Value member) {
      record.fields.emplace_back(name, std::move(member));
    });
    return record;
  }
}

template <class T>
Map shapeOf();

// {} for a text, number or boolean (or a list of them); the members of a record it holds.
template <class T>
Map memberShape() {
  if constexpr (IsOptional<T>::value || IsVector<T>::value) {
    return memberShape<typename T::value_type>();
  } else if constexpr (kDescribed<T>) {
    return shapeOf<T>();
  } else {
    return {};
  }
}

template <class T>
Map shapeOf() {
  Map shape;
  boost::mp11::mp_for_each<Members<T>>([&](auto member) {
    using Field = std::remove_cvref_t<decltype(std::declval<const T&>().*member.pointer)>;
    shape.emplace(member.name, memberShape<Field>());
  });
  return shape;
}

}  // namespace event_value_detail

// An event's payload: a table of the members it has.
template <class Event>
Value payloadOf(const Event& event) {
  Map payload;
  event_value_detail::forEachMember(
      event, [&](const char* name, Value member) { payload.emplace(name, std::move(member)); });
  return payload;
}

// A described record, or a list of them, as it stands inside a payload.
template <class T>
Value recordValue(const T& value) {
  return event_value_detail::valueOf(value);
}

// Every member an event of this struct can carry, as {"member": {...}}: an empty table for a
// text, number or boolean, the record's members for a record or a list of records.
template <class Event>
Map shapeOf() {
  return event_value_detail::shapeOf<Event>();
}

}  // namespace kivano
