/*
 * Runs the model download against a fake HTTP service and a temporary directory. ensure() returns
 * a usable file if there is one; otherwise it asks for the remote file, continuing from the
 * partial file's length, and the result appears at the current path after its length and digest
 * have been checked. The tests steer the service's answers and then look at the requests it
 * logged, the progress reports and the files left behind. ModelStore's settings are static, so the
 * fixture sets them before each test and takes them back afterwards.
 */
#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "alignment/model_store.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/paths.h"
#include "fake_service/fake_service.h"
#include "support/loop.h"

using namespace td;
namespace fs = std::filesystem;

namespace {

// GLib returns an allocated hex string that the caller owns, so it is copied before being freed.
std::string sha256(const std::string& data) {
  gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(data.data()),
                                           data.size());
  std::string out(hex);
  g_free(hex);
  return out;
}

// The stream is a temporary: it is flushed and closed at the end of the statement, so the next
// line can already read the file. Existing content is replaced.
void writeFile(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

// A missing file reads as an empty string, so a comparison with the model fails instead of
// throwing.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// One progress call. received includes the bytes already in the partial file; total is -1 and
// fraction 0 when the answer states no length.
struct Report {
  double fraction;
  std::int64_t received;
  std::int64_t total;
};

class ModelStoreTest : public ::testing::Test {
protected:
  // Digest and size are taken from the small generated model, so the same checks run on 10,000
  // bytes.
  void SetUp() override {
    char* d = g_dir_make_tmp("td-model-XXXXXX", nullptr);
    dir = d;
    g_free(d);
    setAppSupportDirectory(dir);
    // The multiplier is odd, so 256 consecutive bytes run through all values, and i / 256 shifts
    // each following block by one: byte 0 is 0, byte 256 is 1. A piece stored at the wrong offset
    // therefore changes the digest.
    for (int i = 0; i < 10000; ++i) model.push_back(static_cast<char>((i * 7919 + i / 256) & 0xff));
    ModelStore::setExpectedDigest(sha256(model));
    ModelStore::setExpectedSize(static_cast<std::int64_t>(model.size()));
    ModelStore::setBaseUrlSource([this] { return fake.baseUrl(); });
    // The loaded model is static as well; a value left by another test would decide what
    // modelVersion() returns.
    ModelStore::setLoadedModel(std::nullopt);
    // The returned route is the key under which tests queue faults for coming requests.
    route = fake.serveBlob(ModelStore::remotePath, model);
    setLogSink([this](const std::string& line) { logs.push_back(line); });
  }
  // The log sink and the URL source hold this fixture's pointer, so they must be cleared before it
  // is destroyed.
  void TearDown() override {
    setLogSink(nullptr);
    ModelStore::setBaseUrlSource(nullptr);
    ModelStore::setExpectedDigest(std::nullopt);
    ModelStore::setExpectedSize(std::nullopt);
    setAppSupportDirectory(std::nullopt);
    fs::remove_all(dir);
  }

  // The callback keeps a reference, so the vector has to outlive the download that reports into
  // it.
  ModelStore::Progress recordInto(std::vector<Report>& reports) {
    return [&reports](double f, std::int64_t r, std::int64_t t) { reports.push_back({f, r, t}); };
  }
  std::vector<fake::Request> downloads() { return fake.find("GET", ModelStore::remotePath); }
  // at() throws if there were fewer requests than expected. Tests that expect no range header use
  // findHeader instead.
  std::string rangeOf(std::size_t i) { return downloads().at(i).header("range"); }

  std::string dir;
  std::string model;
  fake::FakeService fake;
  std::string route;
  std::vector<std::string> logs;
};

}  // namespace

TEST_F(ModelStoreTest, ChoosesTheFileAndNamesTheModel) {
  // Nothing on the disk: the current model's path, not ready.
  EXPECT_EQ(ModelStore::file(), ModelStore::currentPath());
  // With no model loaded, the version follows the file that file() would choose.
  EXPECT_EQ(modelVersion(), "on-device-v3");
  EXPECT_FALSE(ModelStore::isReady());

  // An empty current file counts as missing; the earlier model is used then.
  writeFile(ModelStore::currentPath(), "");
  writeFile(ModelStore::earlierPath(), "v2");
  EXPECT_TRUE(ModelStore::isReady());
  EXPECT_EQ(ModelStore::file(), ModelStore::earlierPath());
  EXPECT_EQ(modelVersion(), "on-device-v2");
  // A usable earlier model satisfies ensure(), so no request goes out even though the current one
  // is missing.
  EXPECT_EQ(test::await(ModelStore::ensure()), ModelStore::earlierPath());
  EXPECT_TRUE(downloads().empty());

  // The worker loaded v2; a v3 that appears later is not what the uploads name until it is loaded.
  ModelStore::setLoadedModel(ModelStore::earlierPath());
  writeFile(ModelStore::currentPath(), "v3");
  // The two answers part here: file() looks at the disk, while modelVersion() stays with the
  // loaded path.
  EXPECT_EQ(ModelStore::file(), ModelStore::currentPath());
  EXPECT_EQ(modelVersion(), "on-device-v2");
  ModelStore::setLoadedModel(ModelStore::currentPath());
  EXPECT_EQ(modelVersion(), "on-device-v3");
}

TEST_F(ModelStoreTest, ResumesAPartialFileWith206) {
  writeFile(ModelStore::partPath(), model.substr(0, 1000));
  std::vector<Report> reports;
  EXPECT_EQ(test::await(ModelStore::ensure(recordInto(reports))), ModelStore::currentPath());

  // Bytes 0 to 999 are on the disk, so the first one wanted is 1000, with an open end.
  EXPECT_EQ(rangeOf(0), "bytes=1000-");
  ASSERT_FALSE(reports.empty());
  EXPECT_GT(reports.front().received, 1000);  // counted from the offset
  for (const auto& r : reports) {
    EXPECT_EQ(r.total, 10000);
    EXPECT_DOUBLE_EQ(r.fraction, r.received / 10000.0);
  }
  EXPECT_EQ(reports.back().received, 10000);
  EXPECT_EQ(readFile(ModelStore::currentPath()), model);
  EXPECT_FALSE(fs::exists(ModelStore::partPath()));
  EXPECT_EQ(ModelStore::file(), ModelStore::currentPath());
}

TEST_F(ModelStoreTest, RestartsWhenTheServiceSendsTheWholeFile) {
  // The old part is not a prefix of the model: if any of it stayed, the final comparison would
  // fail.
  writeFile(ModelStore::partPath(), std::string(1000, 'x'));
  // A server that ignores the range. SoupServer turns a plain 200 to a ranged request into a 206 by
  // itself, so the answer goes out raw: the whole body in full (shortBody of the full length).
  fake.on("GET", ModelStore::remotePath, [this](const fake::Request&) { return fake::bytes(200, model); });
  fake.script(route, {fake::Fault::shortBody(model.size())});
  std::vector<Report> reports;
  test::await(ModelStore::ensure(recordInto(reports)));

  EXPECT_EQ(rangeOf(0), "bytes=1000-");
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().received, 10000);  // counted from 0, not from the old offset
  EXPECT_EQ(reports.back().total, 10000);
  EXPECT_EQ(readFile(ModelStore::currentPath()), model);  // the old bytes were dropped
}

TEST_F(ModelStoreTest, WithoutAStatedLengthTheDigestAloneDecides) {
  writeFile(ModelStore::partPath(), model.substr(0, 1000));
  fake.on("GET", ModelStore::remotePath, [this](const fake::Request&) {
    auto r = fake::bytes(206, model.substr(1000));
    // A chunked body carries no Content-Length, which is what leaves the total unknown.
    r.chunked = true;
    return r;
  });
  std::vector<Report> reports;
  test::await(ModelStore::ensure(recordInto(reports)));
  ASSERT_FALSE(reports.empty());
  for (const auto& r : reports) {
    EXPECT_EQ(r.total, -1);
    // Without a total there is nothing to divide by, so the fraction stays 0 while received goes
    // on counting from 1000.
    EXPECT_EQ(r.fraction, 0.0);
  }
  EXPECT_EQ(reports.back().received, 10000);
  EXPECT_EQ(readFile(ModelStore::currentPath()), model);
}

TEST_F(ModelStoreTest, AWrongDigestDeletesThePartAndTheNextTryStartsOver) {
  // The fault applies to one request; the second ensure() below gets the intact body.
  fake.script(route, {fake::Fault::corruptBody});
  try {
    test::await(ModelStore::ensure());
    FAIL() << "a corrupt model was accepted";
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "Bad state: model rusak (hash tidak cocok) — coba unduh lagi");
  }
  // Keeping the part would make the next try resume after damaged bytes and fail the digest again.
  EXPECT_FALSE(fs::exists(ModelStore::partPath()));
  EXPECT_FALSE(fs::exists(ModelStore::currentPath()));

  test::await(ModelStore::ensure());
  EXPECT_EQ(downloads().size(), 2u);
  EXPECT_EQ(downloads().at(1).findHeader("range"), std::nullopt);
  EXPECT_EQ(readFile(ModelStore::currentPath()), model);
}

TEST_F(ModelStoreTest, AShortBodyKeepsWhatArrivedForTheNextTry) {
  fake.script(route, {fake::Fault::shortBody(4000)});
  try {
    test::await(ModelStore::ensure());
    FAIL() << "a short body was accepted";
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "Bad state: unduh model belum utuh (4000/10000) — coba lagi");
  }
  // Unlike a wrong digest, a short body says nothing against the bytes that came, so all 4000 stay
  // and the next range starts there.
  EXPECT_EQ(fs::file_size(ModelStore::partPath()), 4000u);
  EXPECT_FALSE(ModelStore::isReady());

  test::await(ModelStore::ensure());
  EXPECT_EQ(rangeOf(1), "bytes=4000-");
  EXPECT_EQ(readFile(ModelStore::currentPath()), model);
}

// The model's length travels with its digest: an answer claiming more (in its length or its range)
// stops before a byte is written, one sending more stops when it does, and neither leaves a part.
TEST_F(ModelStoreTest, MoreBytesThanTheModelHasStopTheDownloadAndLeaveNoPart) {
  const std::string huge(1 << 20, 'x');  // 1 MiB claimed for a model of 10,000 bytes
  // range and bytes are copied into the inner lambda because the handler runs after this call has
  // returned.
  auto ranged = [this](std::string range, std::size_t bytes) {
    return [this, range, bytes](const fake::Request&) {
      return fake::bytes(206, model.substr(0, bytes)).header("Content-Range", range);
    };
  };
  // The second case adds up to 1000 + 9500 = 10500. In the third the bytes would fit, 1000 + 9000,
  // but the range states a total of 20000. The last message is cut at the bracket because the
  // count at which the download stops depends on how the body arrives.
  struct Case {
    const char* name;
    std::size_t part;  // bytes of the model already in the partial file
    fake::Handler answer;
    std::vector<fake::Fault> faults;
    std::string message;  // what the text form starts with
  } cases[] = {
      {"a length of 1 MiB, 100 bytes sent",
       0,
       [&](const fake::Request&) { return fake::bytes(200, huge); },
       {fake::Fault::shortBody(100)},
       "Bad state: unduh model melebihi ukurannya (1048576/10000) — coba lagi"},
      {"a resumed length past the end",
       1000,
       ranged("bytes 1000-10499/10500", 9500),
       {},
       "Bad state: unduh model melebihi ukurannya (10500/10000)"},
      {"a range of a longer file",
       1000,
       ranged("bytes 1000-9999/20000", 9000),
       {},
       "Bad state: unduh model melebihi ukurannya (20000/10000)"},
      {"no length stated, 1 MiB sent",
       0,
       [&](const fake::Request&) {
         auto r = fake::bytes(200, huge);
         r.chunked = true;
         return r;
       },
       {},
       "Bad state: unduh model melebihi ukurannya ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A case with part 0 relies on the one before having left no partial file, which is checked at
    // the end of each round.
    if (c.part) writeFile(ModelStore::partPath(), model.substr(0, c.part));
    fake.on("GET", ModelStore::remotePath, c.answer);
    if (!c.faults.empty()) fake.script(route, c.faults);
    try {
      test::await(ModelStore::ensure());
      // FAIL returns from the whole test, so the remaining cases are not run after it.
      FAIL() << "accepted";
    } catch (const StateError& e) {
      // rfind with position 0 can match only at the start, which makes this a prefix test.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
    EXPECT_FALSE(fs::exists(ModelStore::partPath()));
    EXPECT_FALSE(fs::exists(ModelStore::currentPath()));
  }
  fake.serveBlob(ModelStore::remotePath, model);
  // Empties the request log so that index 0 below is the request of the final, successful
  // download.
  fake.clearLog();
  EXPECT_EQ(test::await(ModelStore::ensure()), ModelStore::currentPath());
  EXPECT_EQ(downloads().at(0).findHeader("range"), std::nullopt);
  EXPECT_EQ(readFile(ModelStore::currentPath()), model);
}

TEST_F(ModelStoreTest, AStatusOtherThan200Or206Fails) {
  writeFile(ModelStore::partPath(), model.substr(0, 500));
  fake.script(route, {fake::Fault::status(404)});
  try {
    test::await(ModelStore::ensure());
    FAIL() << "404 accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.message(), "unduh model gagal (404)");
  }
  // The body of the error answer was not appended, and the 500 bytes remain for a later resume.
  EXPECT_EQ(fs::file_size(ModelStore::partPath()), 500u);
}

// A part as long as the file asks for a range that begins at its end, which the service refuses
// with 416. The digest then decides: a match is accepted without another download, anything else
// is fetched again from 0 within the same ensure().
TEST_F(ModelStoreTest, APartThatIsAlreadyCompleteIsJudgedAsItStands) {
  struct Case {
    const char* name;
    std::string part;
    std::size_t requests;  // 416, then (for a bad part) the fresh download from 0
  };
  std::string damaged = model;
  // Changes one byte and keeps the length, so only the digest can tell this part from a good one.
  damaged[5000] ^= 0x5a;
  const std::vector<Case> cases = {
      {"complete and right", model, 1},
      {"complete but damaged", damaged, 2},
      {"longer than the file", model + "extra", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A current file left by the previous case would satisfy ensure() without a request. Removing
    // a file that does not exist is no error.
    fs::remove(ModelStore::currentPath());
    fake.clearLog();
    writeFile(ModelStore::partPath(), c.part);
    EXPECT_EQ(test::await(ModelStore::ensure()), ModelStore::currentPath());
    ASSERT_EQ(downloads().size(), c.requests);
    EXPECT_EQ(rangeOf(0), "bytes=" + std::to_string(c.part.size()) + "-");
    if (c.requests == 2) {
      EXPECT_EQ(downloads().at(1).findHeader("range"), std::nullopt);
    }
    EXPECT_EQ(readFile(ModelStore::currentPath()), model);
    EXPECT_FALSE(fs::exists(ModelStore::partPath()));
  }
}

TEST_F(ModelStoreTest, ARangeThatStartsElsewhereIsNotAppended) {
  writeFile(ModelStore::partPath(), model.substr(0, 1000));
  fake.on("GET", ModelStore::remotePath, [this](const fake::Request& r) {
    if (!r.findHeader("range")) return fake::bytes(200, model);
    // The whole model sent as a 206 from byte 0: appended to the part it would make 11000 bytes.
    // The second request, without a range, gets a plain 200.
    auto wrong = fake::bytes(206, model);
    wrong.header("Content-Range", "bytes 0-9999/10000");
    return wrong;
  });
  test::await(ModelStore::ensure());
  ASSERT_EQ(downloads().size(), 2u);
  EXPECT_EQ(downloads().at(1).findHeader("range"), std::nullopt);
  EXPECT_EQ(readFile(ModelStore::currentPath()), model);
}

TEST_F(ModelStoreTest, ConcurrentCallersJoinOneDownload) {
  std::vector<Report> first, second;
  auto a = ModelStore::ensure(recordInto(first));
  // Called before the first task is awaited, so it meets a download still under way and adds its
  // own progress callback to it.
  auto b = ModelStore::ensure(recordInto(second));
  EXPECT_EQ(test::await(a), ModelStore::currentPath());
  EXPECT_EQ(test::await(b), ModelStore::currentPath());
  EXPECT_EQ(downloads().size(), 1u);
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second.back().received, 10000);
  // Equal counts show that the caller who joined missed no report.
  EXPECT_EQ(first.size(), second.size());
  EXPECT_EQ(readFile(ModelStore::currentPath()), model);

  // After it ended, a failed download is not remembered: the next call tries again.
  fs::remove(ModelStore::currentPath());
  fake.script(route, {fake::Fault::status(503)});
  EXPECT_ANY_THROW(test::await(ModelStore::ensure()));
  test::await(ModelStore::ensure());
  // One shared download, the 503 and the retry.
  EXPECT_EQ(downloads().size(), 3u);
}

TEST_F(ModelStoreTest, UpgradesFromTheEarlierModelInTheBackground) {
  // No model at all: nothing to upgrade.
  test::await(ModelStore::upgradeInBackground());
  EXPECT_TRUE(downloads().empty());

  writeFile(ModelStore::earlierPath(), "v2 model");
  fake.script(route, {fake::Fault::status(503)});
  // The await would rethrow a failure; the 503 shows up only in the log lines compared below.
  test::await(ModelStore::upgradeInBackground());  // fails quietly: v2 stays in use
  EXPECT_EQ(ModelStore::file(), ModelStore::earlierPath());

  test::await(ModelStore::upgradeInBackground());
  EXPECT_EQ(ModelStore::file(), ModelStore::currentPath());
  EXPECT_TRUE(fs::exists(ModelStore::earlierPath()));  // removed at the next start

  // The new model is now in place, so this call just deletes the earlier one; the request count
  // stays at 2, the 503 and the good download.
  test::await(ModelStore::upgradeInBackground());
  EXPECT_FALSE(fs::exists(ModelStore::earlierPath()));
  EXPECT_EQ(downloads().size(), 2u);
  // The sink keeps every line, so equality also shows that the first call, with no model on the
  // disk, logged nothing.
  EXPECT_EQ(logs, (std::vector<std::string>{
                      "[model] unduh v3 di latar (v2 tetap dipakai)",
                      "[model] unduh v3 belum selesai: Exception: unduh model gagal (503)",
                      "[model] unduh v3 di latar (v2 tetap dipakai)",
                      "[model] v3 siap, aktif di start berikutnya",
                      "[model] v3 aktif, berkas v2 dihapus",
                  }));
}
