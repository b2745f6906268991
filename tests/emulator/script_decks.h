// Decks that call the browser's test unit (browser/script/testdata/bridge.wmls), shared by the
// runs through the WSP fake and through the real gateway. UNIT is the unit's address as the
// deck names it (the fake serves the compiled unit, the gateway compiles the source).
#pragma once

#include <string>

namespace script_decks {

// Count sets a variable before calling nav(), which reads it, sets result and goes to the card
// showing it; Spin calls a function that never ends.
inline std::string variables_deck(const std::string& unit) {
  return R"deck(<?xml version="1.0"?>
<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" "http://www.wapforum.org/DTD/wml_1.1.xml">
<wml>
<card id="count" title="Count">
<p>Variables</p>
<p><anchor>Count<go href=")deck" + unit + R"deck(#nav('shown')"><setvar name="count" value="3"/></go></anchor></p>
<p><a href=")deck" + unit + R"deck(#spin()">Spin</a></p>
</card>
<card id="shown" title="Shown">
<p>$(result)</p>
</card>
</wml>
)deck";
}

}  // namespace script_decks
