// Two helpers on one data root (the desktop app restarted while its old helper still finishes):
// changes of different fields of one item both stay, a confirmed deletion is never undone by the
// other's update, and creates of one name at once ask as a single create does.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "sharing_fixture.h"

namespace mirl::test {
namespace {

using nlohmann::json;

// One kind of item as the methods name it: how to make one, change a field of it, read it back
// and delete it.
struct ItemKind {
  const char* name;
  const char* create;
  json createParams;
  const char* idKey;      // of the created row
  const char* idParam;    // of update, get and delete
  const char* update;
  const char* get;
  const char* remove;
  const char* fieldA;     // parameter, and its key in the row
  const char* rowKeyA;
  const char* fieldB;
  const char* rowKeyB;
};

// Named in test output by its name.
inline void PrintTo(const ItemKind& value, std::ostream* out) { *out << value.name; }

const ItemKind event{"event", "calendar.events.create", {{"title", "Shared"}, {"start", "2024-05-03T10:00:00Z"}},
                     "event_id", "event_id", "calendar.events.update", "calendar.events.get",
                     "calendar.events.delete", "location", "location", "notes", "notes"};
const ItemKind contact{"contact", "contacts.create", {{"firstName", "Shared"}, {"lastName", "Person"}},
                       "id", "id", "contacts.update", "contacts.get", "contacts.delete",
                       "jobTitle", "job_title", "note", "note"};

class TwoHelpers : public SharedDataTest, public ::testing::WithParamInterface<ItemKind> {};

TEST_P(TwoHelpers, ChangesOfDifferentFieldsOfOneItemBothStay) {
  const ItemKind& kind = GetParam();
  Session a(env());
  Session b(env());
  json created = kind.createParams;
  created["confirmed"] = true;
  const std::string id = a.result(kind.create, created)[kind.idKey];
  for (int round = 0; round < 30; ++round) {
    const std::string valueA = "a" + std::to_string(round);
    const std::string valueB = "b" + std::to_string(round);
    const long long sentA = a.send(kind.update, {{kind.idParam, id}, {kind.fieldA, valueA}});
    const long long sentB = b.send(kind.update, {{kind.idParam, id}, {kind.fieldB, valueB}});
    const json replyA = a.reply(sentA);
    const json replyB = b.reply(sentB);
    ASSERT_EQ(replyA["ok"], true) << replyA;
    ASSERT_EQ(replyB["ok"], true) << replyB;
    const json row = a.result(kind.get, {{kind.idParam, id}});
    ASSERT_EQ(row[kind.rowKeyA], valueA) << "round " << round << ": " << row;
    ASSERT_EQ(row[kind.rowKeyB], valueB) << "round " << round << ": " << row;
  }
}

TEST_P(TwoHelpers, AConfirmedDeletionIsNotUndoneByTheOthersUpdate) {
  const ItemKind& kind = GetParam();
  Session a(env());
  Session b(env());
  for (int round = 0; round < 20; ++round) {
    json created = kind.createParams;
    created["confirmed"] = true;
    const std::string id = a.result(kind.create, created)[kind.idKey];
    b.result(kind.get, {{kind.idParam, id}});  // b has read it
    const long long deleting = a.send(kind.remove, {{kind.idParam, id}, {"confirmed", true}});
    const long long updating = b.send(kind.update, {{kind.idParam, id}, {kind.fieldA, "late"}});
    const json deleted = a.reply(deleting);
    const json updated = b.reply(updating);
    ASSERT_EQ(deleted["ok"], true) << deleted;
    if (updated["ok"] != true) {
      EXPECT_EQ(updated["error"]["code"], "invalid_args") << updated;
    }
    for (Session* session : {&a, &b}) {
      const json after = session->call(kind.get, {{kind.idParam, id}});
      ASSERT_EQ(after["ok"], false) << "round " << round << ": the deleted " << kind.name << " came back: " << after;
      EXPECT_EQ(after["error"]["code"], "invalid_args");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Items, TwoHelpers, ::testing::Values(event, contact),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SharedDataTest, CreatesOfOneNameAtOnceAskAsASingleCreateDoes) {
  Session a(env());
  Session b(env());
  for (int round = 0; round < 10; ++round) {
    const json person = {{"firstName", "Jane" + std::to_string(round)}, {"lastName", "Doe"}};
    // Five at once to one helper, and one more at once to the other.
    std::vector<std::pair<Session*, long long>> sent;
    for (int i = 0; i < 5; ++i) sent.emplace_back(&a, a.send("contacts.create", person));
    sent.emplace_back(&b, b.send("contacts.create", person));
    int made = 0;
    for (const auto& [session, id] : sent) {
      const json reply = session->reply(id);
      if (reply["ok"] == true) {
        ++made;
      } else {
        EXPECT_EQ(reply["error"]["code"], "needs_confirmation") << reply;
        EXPECT_EQ(reply["error"]["details"]["existing"].size(), 1u) << reply;
      }
    }
    EXPECT_EQ(made, 1) << "round " << round;
  }
}

}  // namespace
}  // namespace mirl::test
