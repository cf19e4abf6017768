// The demo world tells the truth about reading: what the demo account's coverage uploads report
// stays read in every answer that shows progress (the task on the home tab and its page, the page
// progress, the covered words a new session starts from, the group's khatam).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "api/base.h"
#include "api/groups.h"
#include "auth/auth.h"
#include "net/net.h"
#include "support/loop.h"
#include "world.h"

namespace td {
namespace {

const api::TugasItem* taskIn(const std::vector<api::TugasGroup>& groups, std::int64_t id) {
  for (const auto& g : groups)
    for (const auto& t : g.tugas)
      if (t.id == id) return &t;
  return nullptr;
}

TEST(DemoWorld, WhatTheUserReadStaysRead) {
  fake::FakeService fake;
  demo::World world{fake};
  demo::installAll(world);
  setBaseUrl(fake.baseUrl());
  const auto dir = std::filesystem::temp_directory_path() / ("td-demo-world-" + std::to_string(::getpid()));
  Auth auth = test::await(Auth::load(Prefs::Options{dir.string(), Prefs::Secrets::kOff}));
  test::await(auth.save("demo-token-7", 7, "Demo Tadarima"));

  // The hero task: page 1 (29 words), partly read already.
  constexpr std::int64_t kTask = 2101, kGroup = 21;
  const auto words = test::await(api::fetchWordIds(1, 1));
  std::vector<std::int64_t> page1;
  for (std::size_t i = 0; i < words.size(); ++i) page1.push_back(words.at(i));
  ASSERT_EQ(page1.size(), 29u);
  const auto before = test::await(api::fetchAssignments(auth));
  ASSERT_NE(taskIn(before, kTask), nullptr);
  EXPECT_LT(taskIn(before, kTask)->persen, 100);
  const auto coveredBefore = test::await(api::fetchTaskCovered(auth, kTask, 1, 1)).mine;
  ASSERT_LT(coveredBefore.size(), page1.size());
  const auto khatamBefore = test::await(api::groupDetail(auth, kGroup)).pagesDone;

  // A session reads the rest of the page.
  const std::set<std::int64_t> had(coveredBefore.begin(), coveredBefore.end());
  api::CoverageUpload upload;
  upload.pageStart = upload.pageEnd = 1;
  upload.assignmentId = kTask;
  upload.clientUuid = "demo-world-test";
  upload.final = true;
  for (auto id : page1)
    if (!had.count(id)) upload.hits.push_back({id, 100, 0.9});
  test::await(api::uploadCoverage(auth, upload));

  const auto after = test::await(api::fetchAssignments(auth));
  const api::TugasItem* task = taskIn(after, kTask);
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->persen, 100);
  EXPECT_TRUE(task->selesai);
  EXPECT_EQ(task->halSelesai, 1);
  // A new session starts from every word read, not from a fixed share.
  const auto coveredAfter = test::await(api::fetchTaskCovered(auth, kTask, 1, 1)).mine;
  EXPECT_EQ(std::set<std::int64_t>(coveredAfter.begin(), coveredAfter.end()),
            std::set<std::int64_t>(page1.begin(), page1.end()));
  const auto pages = test::await(api::fetchPageProgress(auth, 1, 1));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(pages[0].sudahDibaca);
  // The page read counts towards the group's khatam, once.
  EXPECT_EQ(test::await(api::groupDetail(auth, kGroup)).pagesDone, khatamBefore + 1);
  test::await(api::uploadCoverage(auth, upload));
  EXPECT_EQ(test::await(api::groupDetail(auth, kGroup)).pagesDone, khatamBefore + 1);

  setBaseUrl(std::nullopt);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace td
