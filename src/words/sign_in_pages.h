// What the sign-in tab reads from the callback listener: its pages after credentials were taken,
// while the sign-in is still awaited and after the install was stopped, and its refusal of a
// request from anywhere else. The listener serves them; the install hands them over.
#pragma once

#include "signin/callback_listener.h"

namespace kivano {

const SignInPages& signInPages();

}  // namespace kivano
