#include "platform/ui/commandids.h"

#include <set>
#include <vector>

#include <gtest/gtest.h>
#include <wx/defs.h>

using qk::CommandIdEntry;
using qk::CommandIdError;
using qk::CommandIdTable;

TEST(CommandIds, FrameworkCommandsAreWxStockIds) {
    CommandIdTable table;
    struct Case { int id; const char* name; int wxId; };
    const Case cases[] = {
        {57600, "ID_FILE_NEW", wxID_NEW},   {57601, "ID_FILE_OPEN", wxID_OPEN},
        {57616, "ID_FILE_MRU_FILE1", wxID_FILE1}, {57619, "ID_FILE_MRU_FILE4", wxID_FILE4},
        {57643, "ID_EDIT_UNDO", wxID_UNDO}, {57664, "ID_APP_ABOUT", wxID_ABOUT},
        {57665, "ID_APP_EXIT", wxID_EXIT},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(table.ToWx(c.id), c.wxId) << c.name;
        EXPECT_EQ(table.FromWx(c.wxId), c.id) << c.name;
        EXPECT_EQ(table.IdByName(c.name), c.id);
        EXPECT_EQ(table.Name(c.id), c.name);
    }
    // Framework commands without a stock id still get a menu-sized one.
    for (int id : {57612, 59392, 59393}) {
        const auto wx = table.ToWx(id);
        ASSERT_TRUE(wx.has_value()) << id;
        EXPECT_LE(*wx, 0x7FFF);
        EXPECT_EQ(table.FromWx(*wx), id);
    }
}

TEST(CommandIds, IdsAboveTheMenuRangeMapBothWays) {
    CommandIdTable table;
    const CommandIdEntry module[] = {
        {33049, "ID_CHORD_APPLY"}, {33342, "ID_PLAY_GO_START"}, {33344, "ID_PLAY_PLAY"},
        {62602, "ID_SET_TEMPO"},   {64567, "ID_MELODY_EDIT0"},  {65535, "ID_LAST"},
        {337, "ID_MUTE_1"},        {18000, "ID_BELOW_RANGE"},   {25000, "ID_IN_TABLE_RANGE"},
    };
    table.Register(module);
    std::set<int> wxIds;
    for (const auto& e : module) {
        const auto wx = table.ToWx(e.id);
        ASSERT_TRUE(wx.has_value()) << e.name;
        EXPECT_GE(*wx, 1) << e.name;
        EXPECT_LE(*wx, 0x7FFF) << e.name;
        EXPECT_FALSE(*wx >= wxID_LOWEST && *wx <= wxID_HIGHEST) << e.name;
        EXPECT_EQ(table.FromWx(*wx), e.id) << e.name;
        EXPECT_TRUE(wxIds.insert(*wx).second) << "two commands share wx id " << *wx;
        EXPECT_EQ(table.IdByName(e.name), e.id);
    }
    // Small ids keep their number, so a dialog or a bar can use them as they are.
    EXPECT_EQ(table.ToWx(337), 337);
    EXPECT_EQ(table.ToWx(18000), 18000);
    EXPECT_GE(*table.ToWx(33049), CommandIdTable::kFirstAllocated);
    EXPECT_GE(*table.ToWx(25000), CommandIdTable::kFirstAllocated);
    EXPECT_FALSE(table.ToWx(33050).has_value());
    EXPECT_FALSE(table.FromWx(19999).has_value());
    EXPECT_THROW(table.WxId(33050), CommandIdError) << "never wxID_ANY for an unknown command";
    EXPECT_EQ(table.WxId(33049), *table.ToWx(33049));
}

TEST(CommandIds, RegisteringTheSameCommandAgainIsHarmless) {
    CommandIdTable table;
    const int first = table.Register(33049, "ID_CHORD_APPLY");
    EXPECT_EQ(table.Register(33049, "ID_CHORD_APPLY"), first);
    EXPECT_EQ(table.Register(57600, "ID_FILE_NEW"), wxID_NEW);
}

TEST(CommandIds, CollisionsAreRefused) {
    CommandIdTable table;
    table.Register(33049, "ID_CHORD_APPLY");
    table.Register(1234, "ID_SMALL");
    EXPECT_THROW(table.Register(33049, "ID_SOMETHING_ELSE"), CommandIdError);  // id taken
    EXPECT_THROW(table.Register(33050, "ID_CHORD_APPLY"), CommandIdError);     // name taken
    EXPECT_THROW(table.Register(33051, "ID_MY_NEW", wxID_NEW), CommandIdError);  // wx id taken
    EXPECT_THROW(table.Register(33052, "ID_ON_SMALL", 1234), CommandIdError);    // wx id taken by an id
    EXPECT_THROW(table.Register(57600, "ID_FILE_NEW", wxID_OPEN), CommandIdError);  // another wx id
    EXPECT_THROW(table.Register(33053, "ID_IN_TABLE", 20001), CommandIdError);  // the table's own range
    EXPECT_THROW(table.Register(0, "ID_ZERO"), CommandIdError);
    EXPECT_THROW(table.Register(65536, "ID_TOO_BIG"), CommandIdError);
    EXPECT_THROW(table.Register(33054, ""), CommandIdError);
    // Nothing of the refused registrations stayed.
    EXPECT_FALSE(table.ToWx(33050).has_value());
    EXPECT_FALSE(table.ToWx(33051).has_value());
    EXPECT_EQ(table.FromWx(wxID_NEW), 57600);
    EXPECT_EQ(table.Name(33049), "ID_CHORD_APPLY");
}

TEST(CommandIds, AModuleTableIsRegisteredWholeOrNotAtAll) {
    CommandIdTable table;
    table.Register(33049, "ID_CHORD_APPLY");
    const CommandIdEntry module[] = {{33100, "ID_A"}, {33101, "ID_B"}, {33049, "ID_CLASH"}, {33102, "ID_C"}};
    EXPECT_THROW(table.Register(module), CommandIdError);
    for (int id : {33100, 33101, 33102})
        EXPECT_FALSE(table.ToWx(id).has_value()) << id;
    EXPECT_FALSE(table.IdByName("ID_A").has_value());
    // The wx ids given out before the clash are free again for the next module.
    const CommandIdEntry fixed[] = {{33100, "ID_A"}, {33101, "ID_B"}};
    EXPECT_NO_THROW(table.Register(fixed));
    EXPECT_EQ(table.FromWx(*table.ToWx(33100)), 33100);
}

TEST(CommandIds, TheProcessTableHoldsTheFrameworkIds) {
    EXPECT_EQ(qk::CommandToWx(57665), wxID_EXIT);
    EXPECT_EQ(qk::CommandFromWx(wxID_ABOUT), 57664);
}

// Module scopes: the same id may mean different things in two modules; an id
// that the shared part holds is shared under its own name and refused under
// any other.
TEST(CommandIds, ModuleScopes) {
    CommandIdTable table;
    table.Register(33344, "ID_PLAY_PLAY");
    struct Case {
        const char* what;
        const char* scope;
        std::vector<CommandIdEntry> entries;
        bool refused;
    };
    const Case cases[] = {
        {"own ids", "Notes", {{32778, "ID_SHARP"}, {32792, "ID_SHOW_AS_X"}, {33344, "ID_PLAY_PLAY"}}, false},
        {"same ids, other names", "Html", {{32778, "ID_STOP"}, {32792, "ID_FAVORITES"}}, false},
        {"a shared id under another name", "Bad", {{32800, "ID_FINE"}, {33344, "ID_MY_PLAY"}}, true},
        {"a shared name under another id", "Bad2", {{32801, "ID_PLAY_PLAY"}}, true},
        {"a framework id under another name", "Bad3", {{57600, "ID_MY_NEW"}}, true},
        {"one id, two names", "Bad4", {{32778, "ID_A"}, {32778, "ID_B"}}, true},
        {"one name, two ids", "Bad5", {{32778, "ID_A"}, {32779, "ID_A"}}, true},
        {"an asked-for wx id", "Bad6", {{32778, "ID_A", 1234}}, true},
        {"the scope again", "Notes", {{32999, "ID_MORE"}}, true},
        {"no scope name", "", {{32998, "ID_NONE"}}, true},
    };
    for (const Case& c : cases) {
        if (c.refused)
            EXPECT_THROW(table.RegisterScope(c.scope, c.entries), CommandIdError) << c.what;
        else
            EXPECT_NO_THROW(table.RegisterScope(c.scope, c.entries)) << c.what;
    }
    // Two wx ids for 32778, each giving back its module.
    const int notes = table.WxId("Notes", 32778), html = table.WxId("Html", 32778);
    EXPECT_NE(notes, html);
    for (int wx : {notes, html}) {
        EXPECT_GE(wx, CommandIdTable::kFirstAllocated);
        EXPECT_LE(wx, 0x7FFF);
        EXPECT_FALSE(wx >= wxID_LOWEST && wx <= wxID_HIGHEST);
    }
    EXPECT_EQ(table.FromWxScoped(notes), (CommandIdTable::ScopedId{"Notes", 32778}));
    EXPECT_EQ(table.FromWxScoped(html), (CommandIdTable::ScopedId{"Html", 32778}));
    EXPECT_EQ(table.FromWx(html), 32778);
    EXPECT_NE(table.WxId("Notes", 32792), table.WxId("Html", 32792));
    // The shared command is one wx id for the program and the module.
    EXPECT_EQ(table.WxId("Notes", 33344), *table.ToWx(33344));
    EXPECT_EQ(table.FromWxScoped(*table.ToWx(33344)), (CommandIdTable::ScopedId{"", 33344}));
    // A module's own ids are not shared ids.
    EXPECT_FALSE(table.ToWx(32778).has_value());
    EXPECT_FALSE(table.IdByName("ID_SHARP").has_value());
    EXPECT_THROW(table.WxId("Other", 32778), CommandIdError);
    // The refused tables left nothing behind.
    EXPECT_EQ(table.Name(33344), "ID_PLAY_PLAY");
    EXPECT_FALSE(table.ToWx("Bad", 32800).has_value());
    EXPECT_FALSE(table.HasScope("Bad"));
    EXPECT_FALSE(table.ToWx("Notes", 32999).has_value());
    EXPECT_TRUE(table.HasScope("Notes"));
}

TEST(CommandIds, UnregisteringAScopeFreesItsIds) {
    CommandIdTable table;
    table.Register(33344, "ID_PLAY_PLAY");
    const CommandIdEntry refused[] = {{32778, "ID_SHARP"}, {32779, "ID_FLAT"}, {33344, "ID_PLAY_PLAY"}};
    table.RegisterScope("Notes", refused);
    const int sharp = table.WxId("Notes", 32778);
    const int flat = table.WxId("Notes", 32779);
    const int play = table.WxId(33344);
    table.UnregisterScope("Notes");
    EXPECT_FALSE(table.HasScope("Notes"));
    EXPECT_FALSE(table.ToWx("Notes", 32778).has_value());
    EXPECT_FALSE(table.FromWx(sharp).has_value());
    EXPECT_FALSE(table.FromWx(flat).has_value());
    // The shared command it used stays.
    EXPECT_EQ(table.FromWx(play), 33344);
    EXPECT_EQ(table.WxId(33344), play);
    // Unregistering the shared part does nothing.
    table.UnregisterScope("");
    EXPECT_EQ(table.WxId(33344), play);
    // The scope and its wx ids can be had again (another module of that name).
    const CommandIdEntry again[] = {{32778, "ID_STOP"}};
    table.RegisterScope("Notes", again);
    EXPECT_EQ(table.FromWxScoped(table.WxId("Notes", 32778)), (CommandIdTable::ScopedId{"Notes", 32778}));
    EXPECT_EQ(table.WxId("Notes", 32778), sharp);
}
