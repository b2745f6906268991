package com.sun.midp.io.j2me.http;

/**
 * HTTP dates in their three forms (the fixed "Sun, 06 Nov 1994 08:49:37 GMT", RFC 850's
 * "Sunday, 06-Nov-94 08:49:37 GMT" and asctime's "Sun Nov  6 08:49:37 1994") to milliseconds
 * since 1970; a plain decimal number is taken as seconds.
 */
final class HttpDate {
    static final long INVALID = Long.MIN_VALUE;
    private static final String MONTHS = "janfebmaraprmayjunjulaugsepoctnovdec";

    private HttpDate() {
    }

    private static int number(String s) {
        if (s.length() == 0) {
            return -1;
        }
        int v = 0;
        for (int i = 0; i < s.length(); i++) {
            char c = s.charAt(i);
            if (c < '0' || c > '9' || v > 100000000) {
                return -1;
            }
            v = v * 10 + (c - '0');
        }
        return v;
    }

    private static int month(String s) {
        if (s.length() != 3) {
            return -1;
        }
        int i = MONTHS.indexOf(s.toLowerCase());
        return i < 0 || i % 3 != 0 ? -1 : i / 3 + 1;
    }

    // Days from 1970-01-01 to the civil date.
    static long days(int y, int m, int d) {
        y -= m <= 2 ? 1 : 0;
        int era = (y >= 0 ? y : y - 399) / 400;
        int yoe = y - era * 400;
        int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return (long) era * 146097 + doe - 719468;
    }

    private static String[] words(String s) {
        java.util.Vector v = new java.util.Vector();
        int i = 0;
        while (i < s.length()) {
            while (i < s.length() && (s.charAt(i) == ' ' || s.charAt(i) == ',')) {
                i++;
            }
            int start = i;
            while (i < s.length() && s.charAt(i) != ' ' && s.charAt(i) != ',') {
                i++;
            }
            if (i > start) {
                v.addElement(s.substring(start, i));
            }
        }
        String[] out = new String[v.size()];
        v.copyInto(out);
        return out;
    }

    static long parse(String text) {
        String s = text.trim();
        int plain = number(s);
        if (plain >= 0) {
            return plain * 1000L;
        }
        String[] w = words(s);
        int day, mon, year;
        String time;
        if (w.length == 5 && month(w[1]) > 0) {
            // asctime: weekday month day time year
            mon = month(w[1]);
            day = number(w[2]);
            time = w[3];
            year = number(w[4]);
        } else if (w.length == 6 && w[5].equals("GMT")) {
            day = number(w[1]);
            mon = month(w[2]);
            year = w[3].length() == 4 ? number(w[3]) : -1;
            time = w[4];
        } else if (w.length == 4 && w[3].equals("GMT") && w[1].length() == 9) {
            String[] parts = {w[1].substring(0, 2), w[1].substring(3, 6), w[1].substring(7)};
            if (w[1].charAt(2) != '-' || w[1].charAt(6) != '-') {
                return INVALID;
            }
            day = number(parts[0]);
            mon = month(parts[1]);
            year = number(parts[2]);
            if (year >= 0) {
                year += year < 70 ? 2000 : 1900;
            }
            time = w[2];
        } else {
            return INVALID;
        }
        if (time.length() != 8 || time.charAt(2) != ':' || time.charAt(5) != ':') {
            return INVALID;
        }
        int h = number(time.substring(0, 2));
        int mi = number(time.substring(3, 5));
        int se = number(time.substring(6, 8));
        if (day < 1 || day > 31 || mon < 1 || year < 1601 || year > 9999 || h < 0 || h > 23 || mi < 0 || mi > 59
                || se < 0 || se > 60) {
            return INVALID;
        }
        return ((days(year, mon, day) * 24 + h) * 60 + mi) * 60000L + se * 1000L;
    }
}
