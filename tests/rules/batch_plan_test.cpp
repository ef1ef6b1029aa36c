// The batch planner under the policies of qdxtool and the window: which files
// take part, where their outputs go, and which outputs may be made.
#include "batch_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "names.h"
#include "qdx_unit.h"
#include "test_folder.h"

namespace {

using namespace qdx_test;
using qdx::BatchDirection;
using qdx::Outcome;

// qdxtool, qdxtool -f, the window.
const qdx::BatchPolicy Refusing{/*replaceExisting=*/false, /*firstOutputStays=*/true,
                                /*runFileOutputFails=*/true};
const qdx::BatchPolicy Forcing{/*replaceExisting=*/true, /*firstOutputStays=*/true,
                               /*runFileOutputFails=*/true};
const qdx::BatchPolicy Window{/*replaceExisting=*/true, /*firstOutputStays=*/false,
                              /*runFileOutputFails=*/false};

// One file's plan under each policy: "pending", or the outcome, the subject
// and the note, paths relative to the test's folder.
struct PlanCase {
    // The source name goes through Path; each expected string is what Describe gives, so the test
    // folder's prefix is already stripped.
    const char *source;
    const char *refusing;
    const char *forcing;
    const char *window;
};

class BatchPlannerTest : public TestFolder {
protected:
    // Writes the text to name.plain, compresses it into name and removes the plain copy. The
    // ASSERT_GT ends this helper early if CompressFile returns zero or less.
    void Container(const std::string &name, const std::string &text) {
        const std::string plain = Write(name + ".plain", text);
        ASSERT_GT(CompressFile(plain.c_str(), Path(name).c_str()), 0);
        fs::remove(plain);
    }

    // Admits every source before placing any, as qdxtool does; outputs go
    // into the test's folder.
    std::vector<std::string> Plan(BatchDirection direction, qdx::BatchPolicy policy,
                                  const std::vector<std::string> &names) {
        // A fresh planner for each call, so what it learns from one policy's run never reaches the
        // next.
        qdx::BatchPlanner planner(direction, policy);
        std::vector<qdx::PlanFacts> facts;
        std::vector<qdx::FileConversion> files;
        for (const auto &name : names) {
            // Output folder is root_, so outputs land beside their sources.
            facts.push_back(qdx::GatherPlanFacts(direction, Path(name), root_));
            // x.js packs to x.jsz, which is admitted only after it. Admitting everything first is
            // what lets Place see that output as a file this run converts.
            files.push_back(planner.Admit(facts.back()));
        }
        std::vector<std::string> described;
        for (std::size_t i = 0; i < files.size(); ++i) {
            // facts and files were filled in the same order, so facts[i] belongs to files[i].
            // Files refused at Admit are never placed.
            if (files[i].outcome == Outcome::Pending) planner.Place(files[i], facts[i]);
            described.push_back(Describe(files[i]));
        }
        return described;
    }

    std::string Describe(const qdx::FileConversion &file) const {
        // Indexed by the enum's integer value, so this order must match Outcome's enumerators.
        const char *const outcomes[] = {"pending", "converted", "skipped", "failed"};
        const std::string outcome = outcomes[static_cast<int>(file.outcome)];
        // A pending file has no subject or note worth comparing.
        if (file.outcome == Outcome::Pending) return outcome;
        // For example, subject root_/taken.txt_z with its note becomes "failed taken.txt_z: output
        // exists (use -f to replace)".
        return Relative(outcome + " " + file.subject + ": " + file.note);
    }

    std::string Relative(std::string text) const {
        // AddBackslash gives root_ with exactly one trailing separator, so removing it leaves bare
        // names.
        const std::string prefix = qdx::AddBackslash(root_);
        // Searches again from the start after each erase, so every occurrence goes, including any
        // inside the note.
        for (auto at = text.find(prefix); at != std::string::npos; at = text.find(prefix))
            text.erase(at, prefix.size());
        return text;
    }

    void Check(BatchDirection direction, const std::vector<PlanCase> &cases) {
        std::vector<std::string> names;
        for (const auto &c : cases) names.push_back(c.source);
        // expected is a pointer to member that picks this policy's column of PlanCase.
        const struct {
            const char *name;
            qdx::BatchPolicy policy;
            const char *PlanCase::*expected;
        } policies[] = {
            {"refusing", Refusing, &PlanCase::refusing},
            {"forcing", Forcing, &PlanCase::forcing},
            {"window", Window, &PlanCase::window},
        };
        for (const auto &p : policies) {
            // The same sources are planned again from scratch under each policy.
            const std::vector<std::string> planned = Plan(direction, p.policy, names);
            for (std::size_t i = 0; i < cases.size(); ++i)
                EXPECT_EQ(planned[i], cases[i].*p.expected) << p.name << ", " << cases[i].source;
        }
    }
};

TEST_F(BatchPlannerTest, PackingUnderEachPolicy) {
    Write("page.htm", "first");
    Write("page.html", "second");
    Write("x.js", "var x;");
    Write("x.jsz", "plain, not a container");
    Write("taken.txt", "new");
    Write("taken.txt_z", "old");
    Write("locked.txt", "new");
    Write("locked.txt_z", "old");
    // Makes the existing output read-only. Refusing still reports only that it exists, while
    // forcing and window report it as read-only.
    fs::permissions(Path("locked.txt_z"), fs::perms(0444));
    Write("dir.txt", "d");
    // A folder stands at the name taken.txt-style packing would give dir.txt.
    fs::create_directory(Path("dir.txt_z"));
    // A real container, so packing skips it on every policy.
    Container("box.qdx", "packed");

    const char *const pending = "pending";
    // page.htm and page.html both pack to page.qdx. The first keeps it, and the second fails
    // unless firstOutputStays is false.
    const char *const sameName = "failed page.qdx: also the output of page.htm";
    // The output x.jsz of x.js is also a source in this run.
    const char *const runSource = "failed x.jsz: output is a file this run converts (not replaced)";
    const char *const runSourceSkipped =
        "skipped x.js: skipped, the output would be a file this run converts";
    const char *const exists = "failed taken.txt_z: output exists (use -f to replace)";
    const char *const lockedExists = "failed locked.txt_z: output exists (use -f to replace)";
    const char *const locked = "failed locked.txt_z: output is read-only (not replaced)";
    const char *const folder = "failed dir.txt_z: output is a folder";
    const char *const container = "skipped box.qdx: skipped, already a container";
    // No file is written for missing.htm, so GatherPlanFacts meets a missing source.
    const char *const missing = "failed missing.htm: no such file or directory";
    Check(BatchDirection::ToContainer, {
                                           // source     refusing   forcing    window
                                           {"page.htm", pending, pending, pending},
                                           {"page.html", sameName, sameName, pending},
                                           {"x.js", runSource, runSource, runSourceSkipped},
                                           {"x.jsz", pending, pending, pending},
                                           {"taken.txt", exists, pending, pending},
                                           {"locked.txt", lockedExists, locked, locked},
                                           {"dir.txt", folder, folder, folder},
                                           {"box.qdx", container, container, container},
                                           {"missing.htm", missing, missing, missing},
                                       });
    EXPECT_EQ(Read("taken.txt_z"), "old");  // planning writes no output
    EXPECT_EQ(Read("locked.txt_z"), "old");
}

// Each name here is a container, except plain.txt. A container named .htm unpacks to that same
// .htm name.
TEST_F(BatchPlannerTest, UnpackingNeverWritesOntoTheSource) {
    Container("self.htm", "unpacks onto its own name");
    Write("plain.txt", "no marker here");
    Container("page.qdx", "fine");
    // x.qdx unpacks to x.htm, which this run also lists as a source.
    Container("x.qdx", "unpacks onto x.htm, which the run unpacks too");
    // x.htm is itself skipped as unpacking onto itself, yet x.qdx still counts it as a file this
    // run converts.
    Container("x.htm", "a container under a plain name");

    const char *const self = "skipped self.htm: skipped, the output would be the file itself";
    const char *const plain = "skipped plain.txt: skipped, not a container";
    const char *const runFile = "failed x.htm: output is a file this run converts (not replaced)";
    const char *const runFileSkipped = "skipped x.qdx: skipped, the output would be a file this run converts";
    const char *const xSelf = "skipped x.htm: skipped, the output would be the file itself";
    std::vector<PlanCase> cases = {
        {"self.htm", self, self, self},
        {"plain.txt", plain, plain, plain},
        {"page.qdx", "pending", "pending", "pending"},
        {"x.qdx", runFile, runFile, runFileSkipped},
        {"x.htm", xSelf, xSelf, xSelf},
    };
#ifndef _WIN32  // links there need rights a test can't count on
    Container("linked.qdx", "unpacks onto a link to itself");
    // linked.htm points at linked.qdx, so the output name leads back to the source and is skipped
    // as the file itself.
    fs::create_symlink(Path("linked.qdx"), Path("linked.htm"));
    const char *const linked = "skipped linked.qdx: skipped, the output would be the file itself";
    cases.push_back({"linked.qdx", linked, linked, linked});
#endif
    Check(BatchDirection::FromContainer, cases);
}

TEST_F(BatchPlannerTest, PlacingCreatesTheOutputFolderWithItsParents) {
    Write("page.htm", "x");
    // The same planner serves both Admit and Place pairs below.
    qdx::BatchPlanner planner(BatchDirection::ToContainer, Window);

    // Gathers facts for page.htm with the given folder, under the test folder, as the output
    // folder.
    const auto into = [&](const std::string &folder) {
        return qdx::GatherPlanFacts(BatchDirection::ToContainer, Path("page.htm"), Path(folder));
    };
    qdx::FileConversion made = planner.Admit(into("new/deeper"));
    // Place makes both new and new/deeper before the file is reported pending.
    planner.Place(made, into("new/deeper"));
    EXPECT_EQ(Describe(made), "pending");
    EXPECT_EQ(fs::u8path(made.destination), fs::u8path(Path("new/deeper/page.qdx")));
    EXPECT_TRUE(fs::is_directory(Path("new/deeper")));

    // A file stands where a folder would have to be.
    qdx::FileConversion blocked = planner.Admit(into("page.htm/sub"));
    planner.Place(blocked, into("page.htm/sub"));
    // The subject is the folder with a trailing separator, not the file.
    EXPECT_EQ(Describe(blocked),
              "failed " + qdx::AddBackslash("page.htm/sub") + ": can't create folder: not a directory");
}

TEST(BatchDestination, AnEmptyFolderStandsForTheCurrentOne) {
    // An empty folder gives a bare name. page.html packs to page.qdx, and name.z comes back as
    // "name", without the trailing dot that PlainTargetName alone gives.
    EXPECT_EQ(qdx::BatchDestination(BatchDirection::ToContainer, "", "in/page.html"), "page.qdx");
    EXPECT_EQ(qdx::BatchDestination(BatchDirection::FromContainer, "", "in/name.z"), "name");
}

}  // namespace
