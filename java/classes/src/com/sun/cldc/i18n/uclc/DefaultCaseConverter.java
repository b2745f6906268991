package com.sun.cldc.i18n.uclc;

/** Case and digit rules for the ISO Latin-1 range; other characters have no case and are no digits. */
public class DefaultCaseConverter {
    public static boolean isLowerCase(char ch) {
        return (ch >= 'a' && ch <= 'z') || ch == '\u00b5'
            || (ch >= '\u00df' && ch <= '\u00ff' && ch != '\u00f7');
    }

    public static boolean isUpperCase(char ch) {
        return (ch >= 'A' && ch <= 'Z')
            || (ch >= '\u00c0' && ch <= '\u00de' && ch != '\u00d7');
    }

    public static char toLowerCase(char ch) {
        return isUpperCase(ch) ? (char) (ch + 32) : ch;
    }

    public static char toUpperCase(char ch) {
        // Sharp s, y diaeresis and micro sign have capitals only outside Latin-1.
        if ((ch >= 'a' && ch <= 'z') || (ch >= '\u00e0' && ch <= '\u00fe' && ch != '\u00f7')) {
            return (char) (ch - 32);
        }
        return ch;
    }

    public static boolean isDigit(char ch) {
        return ch >= '0' && ch <= '9';
    }

    public static int digit(char ch, int radix) {
        if (radix < Character.MIN_RADIX || radix > Character.MAX_RADIX) {
            return -1;
        }
        int d;
        if (ch >= '0' && ch <= '9') {
            d = ch - '0';
        } else if (ch >= 'a' && ch <= 'z') {
            d = ch - 'a' + 10;
        } else if (ch >= 'A' && ch <= 'Z') {
            d = ch - 'A' + 10;
        } else {
            return -1;
        }
        return d < radix ? d : -1;
    }
}
