// The start page the browser runs open through the WSP fake: two cards, each linking to the
// other (the first twice).
#pragma once

namespace start_deck {

inline constexpr const char* kCards = R"(<?xml version="1.0"?>
<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" "http://www.wapforum.org/DTD/wml_1.1.xml">
<wml>
<card id="one" title="Start">
<p>Welcome</p>
<p><a href="#two">Next card</a></p>
<p><a href="#two">Other link</a></p>
</card>
<card id="two" title="Two">
<p>Card two</p>
<p><a href="#one">First card</a></p>
</card>
</wml>
)";

}  // namespace start_deck
