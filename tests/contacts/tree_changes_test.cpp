// What other programs do to the address book between two requests of a running helper is seen
// by the second: files written, renamed and removed, books added, moved and removed, more
// changes than the kernel queues, and another helper's saves.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "contact_tree.h"
#include "shell_command.h"

namespace mirl {
namespace {

namespace fs = std::filesystem;
using test::ContactTree;
using test::shellQuoted;
using test::vcardText;

// One helper kept running over the tree; every call waits for its reply.
class RunningHelper {
 public:
  // Entries in `extraEnv` win over the tree's own environment, so a test can set one variable
  // without knowing which others the tree sets.
  explicit RunningHelper(const ContactTree& tree, const std::map<std::string, std::string>& extraEnv = {})
      : helper_(withExtra(tree.env(), extraEnv)) {}
  // The input is closed before the wait so that the helper meets the end of its input and can
  // exit; waiting first would leave both sides waiting. A non-zero exit status fails the test even
  // when every listing was right.
  ~RunningHelper() {
    helper_.closeInput();
    EXPECT_EQ(helper_.wait(), 0);
  }

  // Sends one request and blocks until one reply arrives. Since a second request is not sent
  // before the first is answered, the next reply belongs to this call and its id is not compared.
  Json call(const std::string& method, const Json& params = Json::object()) {
    helper_.request(++id_, method, params);
    const auto reply = helper_.readReply();
    // The missing reply is tested first because the second half dereferences it. Either failure is
    // recorded and gives an empty object, so the caller runs on instead of throwing; names() then
    // returns an empty list.
    if (!reply || !(*reply)["ok"].get<bool>()) {
      ADD_FAILURE() << method << " failed: " << (reply ? reply->dump() : "no reply");
      return Json::object();
    }
    return (*reply)["result"];
  }

  // The names contacts.list gives, in its order.
  std::vector<std::string> names(const Json& params = {{"limit", 500}}) {
    std::vector<std::string> out;
    for (const Json& row : call("contacts.list", params).value("contacts", Json::array()))
      out.push_back(row["name"].get<std::string>());
    return out;
  }

 private:
  // Takes `env` by value and changes that copy. It is static because it runs in the constructor's
  // initializer list, before `helper_` exists.
  static std::map<std::string, std::string> withExtra(std::map<std::string, std::string> env,
                                                      const std::map<std::string, std::string>& extra) {
    for (const auto& [name, value] : extra) env[name] = value;
    return env;
  }

  test::HelperProcess helper_;
  // Raised before it is used, so the first request has id 1.
  long long id_ = 0;
};

// N holds five parts split by semicolons, family name first, and the last three stay empty:
// card("A", "Anna", "Berg") gives "FN:Anna Berg" and "N:Berg;Anna;;;". The names go in unescaped,
// so they must hold no comma, semicolon or backslash.
std::string card(const std::string& uid, const std::string& given, const std::string& family) {
  return vcardText(uid, "FN:" + given + " " + family + "\r\nN:" + family + ";" + given + ";;;\r\n");
}

// A shell command that writes `text` into `file` (relative to the address book's folder).
std::string writing(const std::string& file, const std::string& text) {
  // The text is an argument to '%s', not the format, so percent signs and backslashes in it stay
  // as they are and no newline is added. The redirection rewrites an existing file in place rather
  // than replacing it by a rename.
  return "printf '%s' " + shellQuoted(text) + " > " + shellQuoted(file);
}

using Names = std::vector<std::string>;

// With the kernel telling which folders changed, and without (every request looks at the tree).
class EachChange : public testing::TestWithParam<const char*> {};

// The steps build on each other: each starts from the tree the one before left behind, so adding,
// dropping or reordering one changes the listings expected of those after it.
TEST_P(EachChange, AnotherProgramFinishedIsSeenByTheNextRequest) {
  // Declared before the helper, and so destroyed after it: the helper has exited by the time the
  // tree goes.
  ContactTree tree;
  tree.card("local", "a.vcf", card("A", "Anna", "Berg"));
  // The steps reach this folder as ../../outside, which lets cards and whole books enter and leave
  // the address book by a plain mv.
  fs::create_directories(tree.dir.path() / "outside");
  RunningHelper helper(tree, {{"MIRL_FOLDER_WATCH", GetParam()}});
  // Makes the helper read the tree once before anything changes, so that the steps test what it
  // does with a state it already knows.
  ASSERT_EQ(helper.names(), Names{"Anna Berg"});
  struct Step {
    const char* what;
    std::string command;  // run in the address book's folder
    Names listed;
  };
  // Each listing is complete and in reply order, so a stale card shows as well as a missing one.
  // "Bergmann" and "Bergmanx" have eight letters each, so the file's size cannot give that change
  // away. Breaking back/f.vcf takes Felix off the list but must leave Dora, who is in the same
  // book. The last step writes to the link's target, outside the address book's own folder.
  const std::vector<Step> steps{
      {"written in place", writing("local/a.vcf", card("A", "Anna", "Bergmann")), {"Anna Bergmann"}},
      {"written in place at the same size", writing("local/a.vcf", card("A", "Anna", "Bergmanx")), {"Anna Bergmanx"}},
      {"renamed into the book from outside",
       writing("../../outside/b.vcf", card("B", "Ben", "Cole")) + " && mv ../../outside/b.vcf local/b.vcf",
       {"Anna Bergmanx", "Ben Cole"}},
      {"renamed within the book", "mv local/b.vcf local/c.vcf", {"Anna Bergmanx", "Ben Cole"}},
      {"renamed to a name no card file has", "mv local/c.vcf local/c.vcf.old", {"Anna Bergmanx"}},
      {"and back", "mv local/c.vcf.old local/c.vcf", {"Anna Bergmanx", "Ben Cole"}},
      {"removed", "rm local/a.vcf", {"Ben Cole"}},
      {"a book added with a card", "mkdir work && " + writing("work/d.vcf", card("D", "Dora", "Dahl")),
       {"Ben Cole", "Dora Dahl"}},
      {"a book added empty", "mkdir later", {"Ben Cole", "Dora Dahl"}},
      {"a card written into the book added last", writing("later/e.vcf", card("E", "Eva", "Eck")),
       {"Ben Cole", "Dora Dahl", "Eva Eck"}},
      {"a whole book moved", "mv work office", {"Ben Cole", "Dora Dahl", "Eva Eck"}},
      {"a card written into the moved book", writing("office/f.vcf", card("F", "Felix", "Fink")),
       {"Ben Cole", "Dora Dahl", "Eva Eck", "Felix Fink"}},
      {"a card changed in the moved book", writing("office/d.vcf", card("D", "Dora", "Dahlberg")),
       {"Ben Cole", "Dora Dahlberg", "Eva Eck", "Felix Fink"}},
      {"a book moved out of the tree", "mv office ../../outside/office", {"Ben Cole", "Eva Eck"}},
      {"a book moved into the tree", "mv ../../outside/office back", {"Ben Cole", "Dora Dahlberg", "Eva Eck", "Felix Fink"}},
      {"a book removed", "rm -r later", {"Ben Cole", "Dora Dahlberg", "Felix Fink"}},
      {"a hidden file and a file that is not a card", writing("local/.g.vcf", card("G", "Gus", "Graf")) + " && " +
                                                          writing("local/h.txt", card("H", "Hugo", "Hahn")),
       {"Ben Cole", "Dora Dahlberg", "Felix Fink"}},
      {"a card broken in place", writing("back/f.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Cut"),
       {"Ben Cole", "Dora Dahlberg"}},
      {"a book linked in from elsewhere", "mkdir ../../outside/shared && ln -s ../../outside/shared linked",
       {"Ben Cole", "Dora Dahlberg"}},
      {"a card written where the link points", writing("../../outside/shared/i.vcf", card("I", "Ida", "Igel")),
       {"Ben Cole", "Dora Dahlberg", "Ida Igel"}},
  };
  for (const Step& step : steps) {
    test::runShell("cd " + shellQuoted(tree.contacts.string()) + " && " + step.command, tree.dir.path());
    // An expectation rather than an assertion, so later steps still run, and `step.what` tells
    // which one failed.
    EXPECT_EQ(helper.names(), step.listed) << step.what;
  }
}

INSTANTIATE_TEST_SUITE_P(AddressBookChanges, EachChange, testing::Values("on", "off"));

TEST(AddressBookChanges, MoreChangesThanTheKernelQueuesStillGiveACorrectListing) {
  ContactTree tree;
  tree.card("local", "a.vcf", card("A", "Anna", "Berg"));
  RunningHelper helper(tree);
  ASSERT_EQ(helper.names(), Names{"Anna Berg"});
  // Each new file is at least one event, and the kernel queues 16384 by default.
  std::size_t files = 16384;
  // If this file cannot be opened, the stream is already in a failed state and the read leaves
  // `files` at 16384.
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> files;
  // The bound is inclusive, so one card more than the queue holds is written: 16385 for a queue of
  // 16384. No request is sent to the helper meanwhile.
  for (std::size_t i = 0; i <= files; ++i)
    test::writeText(tree.contacts / "bulk" / ("n" + std::to_string(i) + ".vcf"), card("N" + std::to_string(i), "Nils", "Nagel"));
  // Changed last, when the queue may already be full, so the helper cannot count on an event that
  // names this file.
  tree.card("local", "a.vcf", card("A", "Anna", "Bergfeld"));
  const Json listed = helper.call("contacts.list", {{"search", "Berg"}});
  EXPECT_EQ(listed["total"], 1);
  EXPECT_EQ(listed["contacts"][0]["name"], "Anna Bergfeld");
  // `total` counts all matches, not just the contacts in the reply, and so must equal the number
  // of cards written.
  EXPECT_EQ(helper.call("contacts.list", {{"search", "Nils"}})["total"], files + 1);
}

TEST(AddressBookChanges, TwoHelpersOnOneTreeSeeEachOthersSaves) {
  ContactTree tree;
  tree.card("local", "a.vcf", card("A", "Anna", "Berg"));
  RunningHelper first(tree);
  RunningHelper second(tree);
  // Both helpers list before the first save, so each holds a state that the other's save makes out
  // of date.
  ASSERT_EQ(first.names(), Names{"Anna Berg"});
  ASSERT_EQ(second.names(), Names{"Anna Berg"});
  const Json made = first.call("contacts.create", {{"firstName", "Ben"}, {"lastName", "Cole"}, {"confirmed", true}});
  EXPECT_EQ(second.names(), (Names{"Anna Berg", "Ben Cole"}));
  // The second helper updates by the id the first one was given, so ids must mean the same in
  // both. Only the last name is sent; "Ben" has to survive.
  second.call("contacts.update", {{"id", made["id"]}, {"lastName", "Colby"}, {"confirmed", true}});
  EXPECT_EQ(first.names(), (Names{"Anna Berg", "Ben Colby"}));
  // "A" is the UID written into the card, which serves as the contact's id here.
  first.call("contacts.delete", {{"id", "A"}, {"confirmed", true}});
  EXPECT_EQ(second.names(), Names{"Ben Colby"});
  EXPECT_EQ(first.names(), Names{"Ben Colby"});
}

}  // namespace
}  // namespace mirl
