// Qt's key events as the Windows virtual-key codes the PC key map is written in.
#pragma once

class QKeyEvent;

constexpr int kVkUp = 38;
constexpr int kVkDown = 40;

// 0 for a key the map has no code for.
int qt_key_to_vk(const QKeyEvent* e);
