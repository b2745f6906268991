/*
 * Picks the language of the user interface and stores it in a UI word. language_auto_select reads
 * the SIM through the hooks, takes the set of languages from the loaded package and gives both to
 * language_auto_choose, which tries the SIM's languages first, then the home network, and ends at
 * LANGUAGE_FALLBACK.
 */
#include "mmi/apps/settings/language_auto.h"

#include "mmi/framework/task/ui_words.h"
#include "platform/lib/text_id.h"

namespace {
constexpr std::size_t kSimLanguagesMax = 16;
LanguageAutoHooks g_hooks;

bool has(std::uint64_t present, std::uint8_t language) {
  // The bound is tested first because shifting a 64-bit value by 64 or more is undefined.
  return language < LANGUAGE_NUMBERS && (present >> language & 1) != 0;
}
}  // namespace

// Row order counts for codes 1, 3 and 4, which come twice: code 1 gives language 1, and 35 only
// when the package lacks 1.
const std::array<LanguagePair, LANGUAGE_SIM_PAIRS> LanguageSimPairs = {{
    {0, 2}, {1, 1}, {2, 4}, {3, 3}, {4, 5}, {5, 7}, {6, 9}, {7, 8}, {8, 6}, {9, 10},
    {10, 14}, {11, 11}, {12, 13}, {13, 12}, {14, 28}, {32, 21}, {1, 35}, {4, 36}, {3, 38},
}};

const std::array<HomeNetworkLanguage, LANGUAGE_HOME_NETWORKS> LanguageHomeNetworks = {{
#include "data/languages/home_network_languages.inc"
}};

// The SIM's codes are the outer loop, so its order beats the table's: codes {3, 0} give 3 even
// when 2 is present too.
std::uint16_t language_auto_choose(std::uint64_t present, const std::uint8_t* sim_codes, std::size_t count,
                                   const std::uint8_t* home) {
  if (sim_codes != nullptr)
    for (std::size_t i = 0; i < count; ++i)
      for (const LanguagePair& p : LanguageSimPairs)
        if (p.sim_code == sim_codes[i] && has(present, p.language)) return p.language;
  // SIM languages the package lacks fall through to the home network, so that a SIM listing
  // only foreign languages still gets the country's language rather than the fallback.
  if (home != nullptr) {
    for (const HomeNetworkLanguage& h : LanguageHomeNetworks)
      if (h.byte0 == home[0] && h.byte1 == home[1] && has(present, h.language)) return h.language;
  }
  return LANGUAGE_FALLBACK;
}

void language_auto_hooks_set(const LanguageAutoHooks& hooks) { g_hooks = hooks; }

std::uint64_t language_package_set() {
  std::uint64_t set = 0;
  for (std::uint16_t n = 0; n < LANGUAGE_NUMBERS; ++n)
    if (n != LANGUAGE_COMMON && text_chunk_find(n) != nullptr) set |= std::uint64_t{1} << n;
  return set;
}

std::uint16_t language_auto_select() {
  std::array<std::uint8_t, kSimLanguagesMax> codes{};
  std::size_t count = g_hooks.sim_languages != nullptr ? g_hooks.sim_languages(codes.data(), codes.size()) : 0;
  // Should a hook report more languages than fit, this keeps the search inside codes.
  if (count > codes.size()) count = codes.size();
  std::array<std::uint8_t, 2> home{};
  const bool home_read = g_hooks.home_network != nullptr && g_hooks.home_network(home.data());
  const std::uint16_t language =
      language_auto_choose(language_package_set(), codes.data(), count, home_read ? home.data() : nullptr);
  ui_word(UI_WORD_LANGUAGE) = language;
  return language;
}
