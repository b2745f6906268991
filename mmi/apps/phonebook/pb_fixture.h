// The phonebook tests' world: the PMM on page files in a temporary folder, the permanent
// settings, the simulated SIM's working image with its phonebook ready, and a clean store.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/services/phone_heap.h"
#include "host/services/shell_files.h"
#include "mmi/apps/phonebook/pb_lookup.h"
#include "mmi/apps/phonebook/pb_store.h"
#include "mmi/apps/phonebook/sim_alpha.h"
#include "mmi/framework/gfx/ppm.h"
#include "mmi/framework/gfx/ppm_test_built.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/lib/codepage.h"
#include "platform/lib/text_id.h"
#include "platform/pmm/pmm_fixture.h"
#include "platform/servers/sim/sim_image.h"
#include "platform/servers/sim/sim_sim.h"

class PbFixture : public pmm_test::PmmFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(PhoneHeapCreate(), 1);
    PmmFixture::SetUp();
    package_load();
    UiWords = {};
    ui_word(UI_WORD_LANGUAGE) = 1;
    UiEventRing = {};
    sim_image_reset();
    sim_image = sim_default_image();
    if (empty_sim_) {
      std::fill_n(sim_image.begin() + sim_field::ADN, sim_field::ADN_RECORDS * sim_field::ADN_RECORD, 0);
      std::fill_n(sim_image.begin() + sim_field::FDN, sim_field::FDN_RECORDS * sim_field::FDN_RECORD, 0);
    }
    SimHooks sim;
    sim.pb_sim_key_set = pb_sim_key_set;
    sim.pb_fdn_key_set = pb_fdn_key_set;
    sim.sim_alpha_decode = sim_alpha_decode;
    sim.pb_number_normalize = pb_number_normalize;
    sim_hooks_set(sim);
    pb_store_reset();
    start();
  }
  void TearDown() override {
    sim_hooks_set({});
    sim_image_reset();
    pb_store_reset();
    PmmFixture::TearDown();
    PhoneHeapDestroy();
  }
  // The language package the build makes: texts, code page and the collation chunk.
  void package_load() {
    ASSERT_NE(ppm_test::built_package_load(), nullptr);
    ShellSetWorkingDirectory(dir_.path());
    ppm_test::package_texts_use();
  }
  // What the phone's start does for the phonebook: the store first, the SIM's report later.
  void start() {
    pb_store_reset();
    pb_store_start();
    sim_scm_init();
    sim_fdn_init();
    ui_word(PB_WORD_SIM_STATE) = 2;
    ui_word(PB_WORD_FDN_STATE) = 2;
  }
  void restart_all() {
    restart();
    start();
  }
  bool empty_sim_ = true;  // the sample SIM's phonebook emptied
  static std::u16string text(const Ucs2Char* s) {
    std::u16string out;
    while (s != nullptr && *s != 0) out.push_back(static_cast<char16_t>(*s++));
    return out;
  }
  static const Ucs2Char* u(const std::u16string& s) { return reinterpret_cast<const Ucs2Char*>(s.c_str()); }
  struct Entry {
    std::uint8_t status;
    std::string number;
    std::u16string name;
  };
  static Entry read(std::uint8_t memory, std::uint16_t location) {
    char number[PB_NUMBER_CHARS];
    Ucs2Char name[PB_NAME_CHARS];
    const std::uint8_t r = pb_entry_read(memory, location, number, name);
    return {r, number, text(name)};
  }
};
