// Settings rows, the device id, member device types and the guest move.
#include "storage/db/user_records.hpp"
#include "common/result.hpp"

#include <gtest/gtest.h>

#include <array>
#include <latch>
#include <thread>

#include "support/db_fixture.hpp"

namespace tovanel {
namespace {

using testing::DbFixture;

// The cases below damage this text in one place each, so a refusal can be traced to that one
// change.
std::string stored_default() {
  return *serialize_desktop_settings(default_desktop_settings());
}

TEST(SettingsRecords, SaveAndFetchPerUser) {
  DbFixture f;
  // A user without a row is a success holding nothing, not an error and not the default settings.
  EXPECT_EQ(fetch_desktop_settings(f.database, f.dirs(), "alice").value(), std::nullopt);

  DesktopSettings first = default_desktop_settings();
  first.language = "ko";
  DesktopSettings second = first;
  // Unsorted and with a repeat: the list has to come back exactly as saved, neither sorted nor
  // stripped of duplicates.
  second.enabled_group_ids = {"g2", "g1", "g2"};
  ASSERT_TRUE(save_desktop_settings(f.database, f.dirs(), "alice", first));
  ASSERT_TRUE(save_desktop_settings(f.database, f.dirs(), "bob", first));
  // The second save for alice replaces her row and leaves bob's alone, hence two rows for three
  // saves.
  ASSERT_TRUE(save_desktop_settings(f.database, f.dirs(), "alice", second));

  EXPECT_EQ(fetch_desktop_settings(f.database, f.dirs(), "alice").value(), second);
  EXPECT_EQ(fetch_desktop_settings(f.database, f.dirs(), "bob").value(), first);
  EXPECT_EQ(f.query_int("SELECT count(*) FROM desktop_settings"), 2);
}

TEST(SettingsRecords, StoredTextIsReadStrictlyAndNeverRepaired) {
  struct Case {
    std::string name;
    std::string value_sql;  // the settings_json value as SQL
    bool reads;
  };
  const std::string text = stored_default();
  // Only white space may follow the value. For the repeated key, substr(1) cuts the opening brace
  // off the valid text so that wifiOnly can be put in front of it. For the wrong kind, the number
  // 2048 becomes the same digits in quotes.
  const std::vector<Case> cases{
      {"line break after the value", "'" + text + "' || char(10)", true},
      {"a character after the value", "'" + text + " x'", false},
      {"broken JSON", "'{\"syncEnabled\":'", false},
      {"a key twice", "'{\"wifiOnly\":true," + text.substr(1) + "'", false},
      {"wrong kind", "'" + std::string(text).replace(text.find("2048"), 4, "\"2048\"") + "'",
       false},
      {"not text", "X'7B7D'", false},
  };
  for (const auto& c : cases) {
    DbFixture f;
    f.exec("INSERT INTO desktop_settings VALUES ('u', " + c.value_sql + ", 'then')");
    // quote() shows the type as well as the content, so turning the blob into text would be
    // noticed too.
    const auto before = f.query_text("SELECT quote(settings_json) FROM desktop_settings");
    auto fetched = fetch_desktop_settings(f.database, f.dirs(), "u");
    EXPECT_EQ(fetched.has_value(), c.reads) << c.name;
    if (c.reads) {
      EXPECT_EQ(fetched->value(), default_desktop_settings()) << c.name;
    } else {
      // Kind::Record means the row was found but its content is unusable, as opposed to a failure
      // of the database itself.
      EXPECT_EQ(fetched.error().kind, SettingsReadError::Kind::Record) << c.name;
    }
    // Reading must leave the row untouched in all cases, including those it refuses; nothing is
    // replaced by defaults.
    EXPECT_EQ(f.query_text("SELECT quote(settings_json) FROM desktop_settings"), before) << c.name;
  }
}

TEST(SettingsRecords, ARowOnADamagedPageIsADatabaseError) {
  DbFixture f;
  // A row has to be stored first, so that the damage hits a page the fetch must read.
  ASSERT_TRUE(save_desktop_settings(f.database, f.dirs(), "u", default_desktop_settings()));
  testing::damage_table_page(f.database, f.db_folder(), "desktop_settings");
  auto fetched = fetch_desktop_settings(f.database, f.dirs(), "u");
  ASSERT_FALSE(fetched);
  // Must not be reported as Kind::Record: here the database could not deliver the row at all. The
  // word "malformed" comes from the message SQLite gives for a damaged file.
  EXPECT_EQ(fetched.error().kind, SettingsReadError::Kind::Database) << fetched.error().message;
  EXPECT_NE(fetched.error().message.find("malformed"), std::string::npos)
      << fetched.error().message;
}

TEST(DeviceIdRecord, BlankMissingOrPresent) {
  struct Case {
    std::string name;
    std::string arrange_sql;          // empty: no row
    std::optional<std::string> kept;  // the stored value returned as is
    bool fails;
  };
  // A blank value counts as missing and is replaced by a new id, and the ideographic and no-break
  // spaces count as blank too. Blanks around letters are kept, not trimmed. NULL and a blob are
  // errors and get no new id.
  const std::vector<Case> cases{
      {"no row", "", std::nullopt, false},
      {"blank value", "'   '", std::nullopt, false},
      {"empty value", "''", std::nullopt, false},
      {"Unicode blank", "char(12288, 160)", std::nullopt, false},
      {"blanks around letters", "' ab '", " ab ", false},
      {"NULL value", "NULL", std::nullopt, true},
      {"not text", "X'41'", std::nullopt, true},
  };
  for (const auto& c : cases) {
    DbFixture f;
    if (!c.arrange_sql.empty()) {
      f.exec("INSERT INTO kv_store VALUES ('local_device_id', " + c.arrange_sql + ", 'then')");
    }
    auto id = get_or_create_local_device_id(f.database, f.db_folder());
    if (c.fails) {
      EXPECT_FALSE(id) << c.name;
      // The old time shows that the failed call did not overwrite the row with a fresh id.
      EXPECT_EQ(f.query_text("SELECT updated_at FROM kv_store"), "then") << c.name;
      continue;
    }
    ASSERT_TRUE(id) << c.name << ": " << id.error();
    if (c.kept) {
      EXPECT_EQ(*id, *c.kept) << c.name;
    } else {
      // A new id is a version 4 UUID as text: 36 characters, with the version digit at index 14,
      // after 8 digits, a hyphen, 4 digits and another hyphen.
      EXPECT_EQ(id->size(), 36u) << c.name;
      EXPECT_EQ((*id)[14], '4') << c.name;
    }
    EXPECT_EQ(f.query_text("SELECT value FROM kv_store WHERE key = 'local_device_id'"), *id);
    // A second call must return the stored id; creating another one would give the device a new
    // identity.
    EXPECT_EQ(get_or_create_local_device_id(f.database, f.db_folder()).value_or(""), *id) << c.name;
  }
}

TEST(DeviceIdRecord, FirstCallersAtOnceAllGoOnWithTheStoredId) {
  constexpr int kCallers = 8;
  constexpr int kRounds = 50;
  DbFixture f;
  for (int round = 0; round < kRounds; ++round) {
    // Removes the id so that the callers of this round are the first again. Repeating the race
    // makes an unlucky order of threads more likely to show up.
    f.exec("DELETE FROM kv_store WHERE key = 'local_device_id'");
    std::array<Result<std::string, std::string>, kCallers> ids;
    // Holds each thread until all eight have arrived, so that the calls overlap as closely as
    // possible.
    std::latch start(kCallers);
    {
      // The threads are joined when this inner scope ends, so the results are complete before they
      // are read. Each thread writes only its own array element and needs no lock.
      std::vector<std::jthread> callers;
      for (auto& id : ids) {
        callers.emplace_back([&] {
          start.arrive_and_wait();
          id = get_or_create_local_device_id(f.database, f.db_folder());
        });
      }
    }
    const auto stored = f.query_text("SELECT value FROM kv_store WHERE key = 'local_device_id'");
    ASSERT_TRUE(stored) << "round " << round;
    for (const auto& id : ids) {
      ASSERT_TRUE(id) << "round " << round << ": " << id.error();
      // Each caller must return the id that ended up in the table. One that returned its own
      // unsaved id would go on with an identity nobody else knows.
      ASSERT_EQ(*id, *stored) << "round " << round;
    }
  }
}

TEST(MemberDeviceType, StoredValuesOutsideTheByteReadAsNone) {
  struct Case {
    std::string stored_sql;
    std::optional<std::uint8_t> expected;
  };
  // The range is 0 to 255 with both ends included. Numbers outside it read as none and are not cut
  // down to a byte, which would turn 256 into 0.
  const std::vector<Case> cases{
      {"2", 2},
      {"0", 0},
      {"255", 255},
      {"-1", std::nullopt},
      {"256", std::nullopt},
      {"NULL", std::nullopt},
      {"'two'", std::nullopt},
      {"2.5", std::nullopt},
  };
  DbFixture f;
  EXPECT_EQ(fetch_member_device_type(f.database, f.dirs(), "nobody"), std::nullopt);
  for (const auto& c : cases) {
    // The uid stays the same, so each case replaces the row of the one before.
    f.exec(
        "INSERT OR REPLACE INTO members (uid, display_name, email, device_type) VALUES ('u', "
        "'', '', " +
        c.stored_sql + ")");
    EXPECT_EQ(fetch_member_device_type(f.database, f.dirs(), "u"), c.expected) << c.stored_sql;
  }
  // Without the passphrase the database cannot be opened. The result has no place for an error, so
  // this looks the same as a member without a type.
  f.store.fail_reads(kDatabasePassphraseAccount, CredentialError::no_access("locked"));
  EXPECT_EQ(fetch_member_device_type(f.database, f.dirs(), "u"), std::nullopt);
}

TEST(MemberDeviceType, SaveCreatesOrChangesOnlyTheType) {
  DbFixture f;
  ASSERT_TRUE(save_member_device_type(f.database, f.dirs(), "new", 2));
  // Joining with || gives NULL as soon as one part is NULL, so this also proves that none of the
  // columns was left NULL. The expected text is an empty name, an empty email, type 2, 0 points
  // and an empty list.
  EXPECT_EQ(f.query_text("SELECT display_name || '|' || email || '|' || device_type || '|' || "
                         "points || muted_groups FROM members WHERE uid = 'new'"),
            "||2|0[]");
  f.exec(
      "INSERT INTO members (uid, display_name, email, locale, device_type, updated_at) "
      "VALUES ('old', 'Name', 'e@x', 'ko', 1, 'then')");
  ASSERT_TRUE(save_member_device_type(f.database, f.dirs(), "old", 7));
  // Name, email and locale are unchanged and only the type went from 1 to 7.
  EXPECT_EQ(f.query_text("SELECT display_name || email || locale || device_type FROM members "
                         "WHERE uid = 'old'"),
            "Namee@xko7");
  EXPECT_NE(f.query_text("SELECT updated_at FROM members WHERE uid = 'old'"), "then");
  EXPECT_EQ(fetch_member_device_type(f.database, f.dirs(), "old"), 7);
}

class GuestMove : public ::testing::Test {
 protected:
  void SetUp() override {
    // Gives the account rows that share a key with some of the guest's. Selected photo p1, the
    // settings, rotation state d1 and rendered image p1 collide, while p2, d2 and rendered p2 are
    // free to move. The members and kv_store rows only look like guest data and must stay.
    f.exec(R"sql(
      INSERT INTO desktop_settings VALUES ('guest-local', 'guest', 't'), ('acct', 'acct', 't');
      INSERT INTO group_masters (group_id, group_name, user_id) VALUES ('g1', 'G', 'guest-local');
      INSERT INTO photos (photo_id, group_id, uploader_id, uploader_name)
        VALUES ('p1', 'g1', 'guest-local', 'me');
      INSERT INTO group_selected_photos VALUES
        ('guest-local', 'g1', 'p1', 0, 't', 't'), ('guest-local', 'g1', 'p2', 1, 't', 't'),
        ('acct', 'g1', 'p1', 0, 't', 't');
      INSERT INTO wallpaper_selected_photos VALUES
        ('guest-local', 'd1', 'p1', 0, 't', 't'), ('acct', 'd1', 'p1', 0, 't', 't');
      INSERT INTO wallpaper_rotation_state VALUES
        ('guest-local', 'd1', 'a', 'b', 1, 't'), ('guest-local', 'd2', 'a', 'b', 2, 't'),
        ('acct', 'd1', 'x', 'y', 9, 't');
      INSERT INTO monitor_wallpaper_cache VALUES
        ('guest-local', 'd1', 'm1', 'M', 0, 1, 1, 'k', 's', 'p1', 'latest', 0, 0, 0, 0, 0, 0, 't'),
        ('acct', 'd1', 'm1', 'M', 0, 1, 1, 'k', 's', 'p1', 'latest', 0, 0, 0, 0, 0, 0, 't');
      INSERT INTO wallpaper_rendered_images VALUES
        ('guest-local', 'd1', 'm1', 'M', 0, 1, 1, 'k', 's', 'ms', 'p1', 0, '/r', 'latest',
         0, 0, 0, 0, 0, 0, 't'),
        ('guest-local', 'd1', 'm1', 'M', 0, 1, 1, 'k', 's', 'ms', 'p2', 1, '/r', 'latest',
         0, 0, 0, 0, 0, 0, 't'),
        ('acct', 'd1', 'm1', 'M', 0, 1, 1, 'k', 's', 'ms', 'p1', 0, '/r', 'latest',
         0, 0, 0, 0, 0, 0, 't');
      INSERT INTO members (uid, display_name, email) VALUES ('guest-local', '', '');
      INSERT INTO kv_store VALUES ('guest-local', 'v', 't');
    )sql");
  }

  // Rows per table still owned by the guest, as "table:count" in table order.
  std::string guest_rows() {
    // Gives ten bare counts separated by spaces, in the order of the lines below. The expected
    // strings in the tests depend on that order, so a table added here changes all of them.
    return *f.query_text(R"sql(SELECT
      (SELECT count(*) FROM group_masters WHERE user_id = 'guest-local') || ' ' ||
      (SELECT count(*) FROM group_selected_photos WHERE user_id = 'guest-local') || ' ' ||
      (SELECT count(*) FROM desktop_settings WHERE user_id = 'guest-local') || ' ' ||
      (SELECT count(*) FROM wallpaper_selected_photos WHERE user_id = 'guest-local') || ' ' ||
      (SELECT count(*) FROM wallpaper_rotation_state WHERE user_id = 'guest-local') || ' ' ||
      (SELECT count(*) FROM monitor_wallpaper_cache WHERE user_id = 'guest-local') || ' ' ||
      (SELECT count(*) FROM wallpaper_rendered_images WHERE user_id = 'guest-local') || ' ' ||
      (SELECT count(*) FROM photos WHERE uploader_id = 'guest-local') || ' ' ||
      (SELECT count(*) FROM members WHERE uid = 'guest-local') || ' ' ||
      (SELECT count(*) FROM kv_store WHERE key = 'guest-local'))sql");
  }

  DbFixture f;
};

TEST_F(GuestMove, CollidingRowsStayWithTheGuest) {
  ASSERT_EQ(guest_rows(), "1 2 1 1 2 1 2 1 1 1");
  ASSERT_TRUE(migrate_guest_data(f.database, f.dirs(), "guest-local", "acct"));
  // Left behind: the colliding selection, settings, wallpaper selection, rotation
  // state for d1, monitor row and rendered p1; members and kv_store untouched.
  EXPECT_EQ(guest_rows(), "0 1 1 1 1 1 1 0 1 1");
  // On a collision the account's own row wins; its settings and its next_index of 9 are not
  // overwritten by the guest's.
  EXPECT_EQ(f.query_text("SELECT settings_json FROM desktop_settings WHERE user_id = 'acct'"),
            "acct");
  EXPECT_EQ(f.query_int("SELECT next_index FROM wallpaper_rotation_state WHERE user_id = 'acct' "
                        "AND device_id = 'd1'"),
            9);
  // The account had p1 already and gained p2, which moved although p1 of the same selection stayed
  // behind.
  EXPECT_EQ(f.query_int("SELECT count(*) FROM group_selected_photos WHERE user_id = 'acct'"), 2);

  // A source user without any rows is a success, and rows of other users are not touched.
  ASSERT_TRUE(migrate_guest_data(f.database, f.dirs(), "nobody", "acct"));
  EXPECT_EQ(guest_rows(), "0 1 1 1 1 1 1 0 1 1");
}

TEST_F(GuestMove, AFailingStatementMovesNothing) {
  // Only the statement that moves the photos can fail, while those for the other tables would
  // succeed on their own.
  f.exec(
      "CREATE TRIGGER block_photo_move BEFORE UPDATE ON photos BEGIN "
      "SELECT RAISE(ABORT, 'photos are locked'); END");
  auto moved = migrate_guest_data(f.database, f.dirs(), "guest-local", "acct");
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(), "photos are locked");
  // All counts are as before the call, so whatever had already moved was undone together with the
  // failing statement.
  EXPECT_EQ(guest_rows(), "1 2 1 1 2 1 2 1 1 1");
}

}  // namespace
}  // namespace tovanel
