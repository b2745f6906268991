#!/usr/bin/env python3
"""The idle screen's status line (layout mode 0) as the status area lays its image items out:
the items ordered by their kinds' positions in mode 0, each left-aligned after the one before,
every image in the narrow status window (0, 0, 96 x 9) from the window's top row. An image id
the package has no picture for is drawn as the package's image 0, one blank pixel, which still
takes its pixel of room.

Mode 0 positions of the kinds used here: 12 (the line indicator) 1, 13 (call forwarding) 4,
15 (voice mail) 5, 3 (the message icon) 6.

What idle holds before the runs add their items, on the default SIM image (platform/servers/sim/
sim_image.cpp): its call-forwarding flags (0x00AA) mark calls forwarded, so kind 13 holds image
22 (the indicator's one-line form, which the SIM's start sets before the lines are known); with
the SIM's two lines in use, kind 12 holds image 33 (line 1). The package draws neither: each
stands as one blank pixel.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_frames import blit  # noqa: E402

MODE0_POSITION = {12: 1, 13: 4, 15: 5, 3: 6}
LINE_KIND, LINE_1_IMAGE = 12, 33
FORWARD_KIND, FORWARD_IMAGE = 13, 22
FALLBACK_IMAGE = 0


def with_status_items(frame, images, items):
    """items: {kind: image id}; drawn over the frame's status line (OR, as the painter's set)."""
    left = 0
    for kind in sorted(items, key=lambda k: MODE0_POSITION[k]):
        img = images.get(items[kind], images[FALLBACK_IMAGE])
        blit(frame, img, left, 0, op='or')
        left += img.w
    return frame


def idle_items(more, two_lines):
    """Idle's items on the default SIM, with one line or both in use, and the given others
    ({kind: image})."""
    items = {FORWARD_KIND: FORWARD_IMAGE}
    if two_lines:
        items[LINE_KIND] = LINE_1_IMAGE
    items.update(more)
    return items
