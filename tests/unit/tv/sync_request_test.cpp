/*
 * Checks the byte layout of a file push request and the progress shown while it is sent. A request
 * is a SEND record with the path, the file cut into DATA records, and a closing DONE; each record
 * starts with four letters and a little-endian 32-bit number. The tests walk those headers to find
 * the records again.
 */
#include "tv/sync_request.h"

#include <gtest/gtest.h>

#include "base/little_endian.h"

namespace kivano {
namespace {

// The record headers of a request: (letters, number) in order.
std::vector<std::pair<std::string, std::uint32_t>> records(const std::string& request) {
  std::vector<std::pair<std::string, std::uint32_t>> found;
  for (std::size_t at = 0; at < request.size();) {
    std::string id = request.substr(at, 4);
    std::uint32_t number = readLittleEndian<std::uint32_t>(request, at + 4);
    found.emplace_back(id, number);
    // The number of a DONE record is a plain value, not a length. Adding it would jump past
    // anything that wrongly followed DONE and hide it from the comparison.
    at += 8 + (id == "DONE" ? 0 : number);
  }
  return found;
}

using Records = std::vector<std::pair<std::string, std::uint32_t>>;
const std::string kPath = "/home/owner/share/tmp/sdk_tools/tmp/KivanoSamsung.wgt";

TEST(SyncRequest, EmptyFileIsSendAndDoneOnly) {
  const std::string request = buildSyncRequest(kPath, "", 0x12345678);
  // The path has 53 characters and ",33204" adds 6, hence 59.
  EXPECT_EQ(records(request), (Records{{"SEND", 59}, {"DONE", 0x12345678}}));
  EXPECT_EQ(request.substr(8, 59), kPath + ",33204");
}

TEST(SyncRequest, FileIsCutIntoChunksOf32768) {
  EXPECT_EQ(records(buildSyncRequest("/p", std::string(32768, 'a'), 1)),
            (Records{{"SEND", 8}, {"DATA", 32768}, {"DONE", 1}}));
  EXPECT_EQ(records(buildSyncRequest("/p", std::string(32769, 'a'), 1)),
            (Records{{"SEND", 8}, {"DATA", 32768}, {"DATA", 1}, {"DONE", 1}}));
}

TEST(SyncRequest, DataRecordsCarryTheFileInOrder) {
  std::string file(70000, '\0');
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i * 7);
  const std::string request = buildSyncRequest("/p", file, 1);
  std::string carried;
  // The first DATA header is at 16: 8 bytes of SEND header, then the 8 bytes of "/p,33204". The
  // walk ends at the letters DONE.
  for (std::size_t at = 16; request.compare(at, 4, "DATA") == 0;) {
    std::uint32_t n = readLittleEndian<std::uint32_t>(request, at + 4);
    carried += request.substr(at + 8, n);
    at += 8 + n;
  }
  EXPECT_EQ(carried, file);
}

TEST(SyncRequest, PushPercentRisesFrom52To72) {
  // 10,000 bytes in blocks of 4,096.
  EXPECT_EQ(pushPercent(4096, 10000), 60);
  // The 20 points are shared out by bytes sent: 8192 of 10000 is 16.38 points, so 52 + 16 = 68.
  EXPECT_EQ(pushPercent(8192, 10000), 68);
  EXPECT_EQ(pushPercent(10000, 10000), 72);
  EXPECT_EQ(pushPercent(0, 10000), 52);
}

}  // namespace
}  // namespace kivano
