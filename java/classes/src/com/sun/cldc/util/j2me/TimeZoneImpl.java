package com.sun.cldc.util.j2me;

import java.util.TimeZone;

/** Fixed-offset zones: UTC, GMT and the custom "GMT+hh:mm" form; no daylight saving time. */
public class TimeZoneImpl extends TimeZone {
    private final String id;
    private final int rawOffset;

    private TimeZoneImpl(String id, int rawOffset) {
        this.id = id;
        this.rawOffset = rawOffset;
    }

    /** The zone of an ID, or null when the ID is not understood. */
    public static TimeZone forID(String id) {
        if (id.equals("UTC") || id.equals("GMT")) {
            return new TimeZoneImpl(id, 0);
        }
        if (!id.startsWith("GMT") || id.length() < 5) {
            return null;
        }
        char sign = id.charAt(3);
        if (sign != '+' && sign != '-') {
            return null;
        }
        String rest = id.substring(4);
        int hours;
        int minutes = 0;
        int colon = rest.indexOf(':');
        try {
            if (colon >= 0) {
                hours = Integer.parseInt(rest.substring(0, colon));
                minutes = Integer.parseInt(rest.substring(colon + 1));
                if (colon == 0 || colon > 2 || rest.length() - colon - 1 != 2) {
                    return null;
                }
            } else if (rest.length() <= 2) {
                hours = Integer.parseInt(rest);
            } else if (rest.length() == 4) {
                hours = Integer.parseInt(rest.substring(0, 2));
                minutes = Integer.parseInt(rest.substring(2));
            } else {
                return null;
            }
        } catch (NumberFormatException e) {
            return null;
        }
        if (hours > 23 || minutes > 59) {
            return null;
        }
        int offset = (hours * 60 + minutes) * 60000;
        StringBuffer name = new StringBuffer("GMT");
        name.append(sign);
        name.append((char) ('0' + hours / 10)).append((char) ('0' + hours % 10)).append(':');
        name.append((char) ('0' + minutes / 10)).append((char) ('0' + minutes % 10));
        return new TimeZoneImpl(name.toString(), sign == '-' ? -offset : offset);
    }

    public static String[] availableIDs() {
        String[] ids = new String[2];
        ids[0] = "GMT";
        ids[1] = "UTC";
        return ids;
    }

    public int getOffset(int era, int year, int month, int day, int dayOfWeek, int millis) {
        return rawOffset;
    }

    public int getRawOffset() {
        return rawOffset;
    }

    public boolean useDaylightTime() {
        return false;
    }

    public String getID() {
        return id;
    }
}
