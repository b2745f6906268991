// The animations' picture sets: picture numbers of data/images (drawn by tools/images'
// anim_art.py). The main menu's sets end on the entry's own icon.
#include "mmi/framework/anim/anim.h"

namespace {

template <std::uint16_t First, std::uint16_t Count>
struct Run {
  static constexpr std::array<std::uint16_t, Count> make() {
    std::array<std::uint16_t, Count> a{};
    for (std::uint16_t i = 0; i < Count; ++i) a[i] = static_cast<std::uint16_t>(First + i);
    return a;
  }
  static constexpr std::array<std::uint16_t, Count> pictures = make();
};

// A menu entry's four frames and then its icon.
template <std::uint16_t First, std::uint16_t Icon>
struct MenuRun {
  static constexpr std::array<std::uint16_t, 5> pictures = {First, First + 1, First + 2, First + 3, Icon};
};

template <typename R>
constexpr AnimPictureSet set() {
  return {R::pictures.data(), static_cast<std::uint16_t>(R::pictures.size() * 2)};
}

}  // namespace

const std::array<AnimPictureSet, ANIM_PICTURE_SETS> AnimPictureSets = {{
    set<Run<700, 3>>(), set<Run<704, 3>>(), set<Run<708, 3>>(), set<Run<712, 3>>(), set<Run<716, 3>>(),
    set<Run<720, 3>>(), set<Run<724, 3>>(), set<Run<728, 3>>(), set<Run<732, 3>>(), set<Run<736, 3>>(),
    set<Run<740, 3>>(), set<Run<744, 3>>(), set<Run<748, 3>>(),
    set<Run<760, 4>>(), set<Run<764, 3>>(),  // the wait note's hourglass, the alarm's bell
    set<Run<767, 3>>(), set<Run<770, 3>>(),
    set<MenuRun<800, 600>>(), set<MenuRun<810, 601>>(), set<MenuRun<820, 602>>(), set<MenuRun<830, 603>>(),
    set<MenuRun<840, 604>>(), set<MenuRun<850, 605>>(), set<MenuRun<860, 606>>(), set<MenuRun<870, 607>>(),
    set<MenuRun<880, 608>>(), set<MenuRun<890, 609>>(), set<MenuRun<900, 609>>(),
    set<Run<910, 3>>(), set<Run<913, 3>>(), set<Run<916, 3>>(),
}};
