// What a round does against each armour class and what an armour stops: a
// round's own, a pack's through its round, a preset's through its base item.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "prices/item_protection.h"

namespace {

// Only the id, penetration and projectile count vary; the other ammo members are fixed. The short
// name is the same whatever the id, and the pack test expects it back as round_name.
Item round_item(const std::string& id, double penetration, int projectiles = 1) {
    Item round;
    round.id = id;
    round.short_name = "M855";
    round.types = {"ammo"};
    round.ammo = AmmoProperties{"Caliber556x45NATO", "bullet", 54, projectiles, penetration, 37, 0.5, 922};
    return round;
}

}  // namespace

// 10 per class: at or above it goes through, within 10 of it may, below poor.
TEST(ItemProtection, PenetrationAgainstEachClass) {
    // The cases sit on both edges of the rule. Class 4 stands at 40: 40 goes through and 39.9 only
    // may, as does 30, which is exactly 10 short, while 29.9 is poor. Penetration 0 against class
    // 1 is also exactly 10 short, so it is still some.
    const struct {
        double penetration;
        int armor_class;
        Verdict want;
    } cases[] = {
        {40, 4, Verdict::good}, {39.9, 4, Verdict::some}, {30, 4, Verdict::some},
        {29.9, 4, Verdict::poor}, {0, 1, Verdict::some},  {60, 6, Verdict::good},
        {9, 1, Verdict::some},  {31, 3, Verdict::good},  {31, 5, Verdict::poor},
    };
    for (const auto& c : cases)
        EXPECT_EQ(penetration_verdict(c.penetration, c.armor_class), c.want) << c.penetration << " vs " << c.armor_class;
}

TEST(ItemProtection, ARoundAndAPackOfIt) {
    std::map<std::string, Item> list;
    list["m855"] = round_item("m855", 31);
    Item pack;
    pack.id = "box";
    pack.types = {"ammoBox"};
    pack.contains = {{"m855", 50}};
    Item lost_pack = pack;
    lost_pack.contains = {{"gone", 50}};
    // Returns a pointer into the map rather than a copy, or null for an id the list lacks. It
    // captures by reference, so the map has to outlive find.
    const FindItem find = [&](const std::string& id) {
        const auto it = list.find(id);
        return it == list.end() ? nullptr : &it->second;
    };

    const auto round = ammo_info(list["m855"], find);
    ASSERT_TRUE(round);
    EXPECT_EQ(round->penetration, 31);
    // 31 passes 10, 20 and 30, falls 9 short of 40 and 19 short of 50, so three classes are good,
    // the fourth is some and the last two are poor.
    EXPECT_EQ(round->classes, (std::array<Verdict, 6>{Verdict::good, Verdict::good, Verdict::good, Verdict::some,
                                                      Verdict::poor, Verdict::poor}));
    EXPECT_FALSE(round->rounds);

    const auto packed = ammo_info(pack, find);
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->rounds, 50);
    EXPECT_EQ(packed->round, "m855");
    EXPECT_EQ(packed->round_name, "M855");
    EXPECT_EQ(packed->classes, round->classes);
    EXPECT_FALSE(ammo_info(lost_pack, find)) << "a pack whose round the list lacks";
    EXPECT_FALSE(ammo_info(Item{}, find));
}

TEST(ItemProtection, AnArmourAndAPresetOfIt) {
    std::map<std::string, Item> list;
    Item vest;
    vest.id = "vest";
    vest.armor = ArmorProperties{4, 212, "Aramid"};
    list["vest"] = vest;
    Item preset;
    preset.id = "preset";
    preset.types = {"preset"};
    preset.base_item = "vest";
    Item glasses;
    glasses.armor = ArmorProperties{0, 0, "Glass"};
    const FindItem find = [&](const std::string& id) {
        const auto it = list.find(id);
        return it == list.end() ? nullptr : &it->second;
    };
    EXPECT_EQ(armor_info(vest, find), (ArmorInfo{4, 212, "Aramid"}));
    EXPECT_EQ(armor_info(preset, find), (ArmorInfo{4, 212, "Aramid"}));
    EXPECT_EQ(armor_info(glasses, find), (ArmorInfo{0, 0, "Glass"})) << "a class of 0 is still a class";
    // The preset has no armour of its own, so once its base id is not in the list there is nothing
    // to take the class from.
    preset.base_item = "gone";
    EXPECT_FALSE(armor_info(preset, find));
    EXPECT_FALSE(armor_info(Item{}, find));
}
