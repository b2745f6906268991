package com.sun.midp.rms;

/**
 * Record store names as file names of the suite's storage root. Letters and digits stay, any
 * other character becomes '_' and two hex digits (below 256) or '-' and four, so distinct names
 * give distinct files and the part after the '#' is a safe host file name.
 */
public class StoreNames {
    public static final String STORE_PREFIX = "r#";
    public static final String TEMP_PREFIX = "t#";
    /** The longest name of one element of the phone's file store. */
    public static final int FILE_NAME_MAX = 99;

    private static final String HEX = "0123456789ABCDEF";

    private StoreNames() {
    }

    public static String escape(String name) {
        StringBuffer b = new StringBuffer(name.length() * 3);
        for (int i = 0; i < name.length(); i++) {
            char c = name.charAt(i);
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
                b.append(c);
            } else if (c < 256) {
                b.append('_').append(HEX.charAt(c >> 4)).append(HEX.charAt(c & 15));
            } else {
                b.append('-');
                for (int shift = 12; shift >= 0; shift -= 4) {
                    b.append(HEX.charAt((c >> shift) & 15));
                }
            }
        }
        return b.toString();
    }

    /** The name an escaped file name stands for, or null when it is not one of ours. */
    public static String unescape(String file) {
        StringBuffer b = new StringBuffer(file.length());
        int i = 0;
        while (i < file.length()) {
            char c = file.charAt(i);
            int digits = c == '_' ? 2 : c == '-' ? 4 : 0;
            if (digits == 0) {
                if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
                    return null;
                }
                b.append(c);
                i++;
                continue;
            }
            if (i + 1 + digits > file.length()) {
                return null;
            }
            int code = 0;
            for (int k = 1; k <= digits; k++) {
                int d = HEX.indexOf(file.charAt(i + k));
                if (d < 0) {
                    return null;
                }
                code = code * 16 + d;
            }
            b.append((char) code);
            i += 1 + digits;
        }
        return b.toString();
    }
}
