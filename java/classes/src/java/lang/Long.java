package java.lang;

public final class Long {
    public static final long MIN_VALUE = 0x8000000000000000L;
    public static final long MAX_VALUE = 0x7fffffffffffffffL;

    private final long value;

    public Long(long value) {
        this.value = value;
    }

    public static String toString(long i, int radix) {
        if (radix < Character.MIN_RADIX || radix > Character.MAX_RADIX) {
            radix = 10;
        }
        char[] buf = new char[65];
        int pos = 64;
        boolean negative = i < 0;
        if (!negative) {
            i = -i;
        }
        while (i <= -radix) {
            buf[pos--] = Integer.digit((int) (-(i % radix)));
            i = i / radix;
        }
        buf[pos] = Integer.digit((int) (-i));
        if (negative) {
            buf[--pos] = '-';
        }
        return new String(buf, pos, 65 - pos);
    }

    public static String toString(long i) {
        return toString(i, 10);
    }

    // The digits of s in radix, an optional leading '-', the value within [min, max].
    static long parse(String s, int radix, long min, long max) throws NumberFormatException {
        if (s == null) {
            throw new NumberFormatException("null");
        }
        if (radix < Character.MIN_RADIX || radix > Character.MAX_RADIX) {
            throw new NumberFormatException("radix " + radix + " out of range");
        }
        int n = s.length();
        boolean minus = n > 0 && s.charAt(0) == '-';
        int first = minus ? 1 : 0;
        if (first >= n) {
            throw new NumberFormatException(s);
        }
        // The digits are summed below zero, where the range reaches one further than above it.
        long floor = minus ? min : -max;
        long acc = 0;
        for (int k = first; k < n; k++) {
            int digit = Character.digit(s.charAt(k), radix);
            if (digit < 0 || acc < floor / radix) {
                throw new NumberFormatException(s);
            }
            acc = acc * radix;
            if (acc < floor + digit) {
                throw new NumberFormatException(s);
            }
            acc = acc - digit;
        }
        return minus ? acc : -acc;
    }

    public static long parseLong(String s, int radix) throws NumberFormatException {
        return parse(s, radix, MIN_VALUE, MAX_VALUE);
    }

    public static long parseLong(String s) throws NumberFormatException {
        return parse(s, 10, MIN_VALUE, MAX_VALUE);
    }

    public long longValue() {
        return value;
    }

    public String toString() {
        return String.valueOf(value);
    }

    public int hashCode() {
        return (int) (value ^ (value >>> 32));
    }

    public boolean equals(Object obj) {
        return (obj instanceof Long) && ((Long) obj).value == value;
    }
}
