// Integer, Long, Short, Byte and Character conversions in every radix, with the edge values.
public class NumberConversions {
    static final int[] INTS = { 0, 1, -1, 7, -8, 35, -36, 255, 12345, -98765, 0x7fffffff, 0x80000000, 0x12345678 };
    static final long[] LONGS = { 0L, 1L, -1L, 1L << 40, -(1L << 40) + 7, 0x7fffffffffffffffL, 0x8000000000000000L,
        1234567890123456789L };

    public static void main(String[] args) {
        for (int radix = 2; radix <= 36; radix++) {
            StringBuffer line = new StringBuffer();
            line.append("radix ").append(radix).append(':');
            for (int i = 0; i < INTS.length; i++) {
                String s = Integer.toString(INTS[i], radix);
                line.append(' ').append(s);
                if (Integer.parseInt(s, radix) != INTS[i]) {
                    line.append("(int round trip failed)");
                }
                if (Integer.parseInt(s.toUpperCase(), radix) != INTS[i]) {
                    line.append("(upper case failed)");
                }
            }
            System.out.println(line.toString());
            line = new StringBuffer("  long:");
            for (int i = 0; i < LONGS.length; i++) {
                String s = Long.toString(LONGS[i], radix);
                line.append(' ').append(s);
                if (Long.parseLong(s, radix) != LONGS[i]) {
                    line.append("(long round trip failed)");
                }
            }
            System.out.println(line.toString());
        }
        // A radix out of range prints in decimal.
        System.out.println(Integer.toString(255, 1) + " " + Integer.toString(255, 37) + " " + Long.toString(-255L, 0));

        for (int i = 0; i < INTS.length; i++) {
            int v = INTS[i];
            System.out.println(Integer.toString(v) + " hex " + Integer.toHexString(v) + " oct " + Integer.toOctalString(v)
                + " bin " + Integer.toBinaryString(v) + " byte " + new Integer(v).byteValue()
                + " short " + new Integer(v).shortValue() + " long " + new Integer(v).longValue()
                + " hash " + new Integer(v).hashCode());
        }
        for (int i = 0; i < LONGS.length; i++) {
            System.out.println(Long.toString(LONGS[i]) + " hash " + new Long(LONGS[i]).hashCode()
                + " value " + String.valueOf(LONGS[i]));
        }

        String[] bad = { "", "-", "--1", "1-", " 1", "1 ", "12a", "0x10", "2147483648", "-2147483649",
            "99999999999", null };
        for (int i = 0; i < bad.length; i++) {
            System.out.println("parseInt(" + bad[i] + ") " + tryParseInt(bad[i], 10));
        }
        System.out.println("2147483647 " + tryParseInt("2147483647", 10) + ", -2147483648 " + tryParseInt("-2147483648", 10));
        System.out.println("-80000000/16 " + tryParseInt("-80000000", 16) + ", 80000000/16 " + tryParseInt("80000000", 16));
        System.out.println("zz/36 " + tryParseInt("zz", 36) + ", ZZ/36 " + tryParseInt("ZZ", 36) + ", 2/2 " + tryParseInt("2", 2));
        System.out.println("radix 1 " + tryParseInt("0", 1) + ", radix 37 " + tryParseInt("0", 37));
        System.out.println("valueOf " + Integer.valueOf("-42") + " " + Integer.valueOf("ff", 16).intValue());

        String[] longs = { "9223372036854775807", "-9223372036854775808", "9223372036854775808",
            "-9223372036854775809", "7fffffffffffffff", "" };
        for (int i = 0; i < longs.length; i++) {
            String r;
            try {
                r = String.valueOf(Long.parseLong(longs[i]));
            } catch (NumberFormatException e) {
                r = "NumberFormatException";
            }
            System.out.println("parseLong(" + longs[i] + ") " + r);
        }
        System.out.println("7fffffffffffffff/16 " + Long.parseLong("7fffffffffffffff", 16)
            + " -8000000000000000/16 " + Long.parseLong("-8000000000000000", 16));

        String[] shorts = { "32767", "-32768", "32768", "-32769", "7fff" };
        for (int i = 0; i < shorts.length; i++) {
            String r;
            try {
                r = String.valueOf(Short.parseShort(shorts[i]));
            } catch (NumberFormatException e) {
                r = "NumberFormatException";
            }
            System.out.println("parseShort(" + shorts[i] + ") " + r);
        }
        System.out.println("7fff/16 " + Short.parseShort("7fff", 16) + " " + new Short((short) -5) + " "
            + new Short(Short.MIN_VALUE).hashCode());
        String[] bytes = { "127", "-128", "128", "-129" };
        for (int i = 0; i < bytes.length; i++) {
            String r;
            try {
                r = String.valueOf(Byte.parseByte(bytes[i]));
            } catch (NumberFormatException e) {
                r = "NumberFormatException";
            }
            System.out.println("parseByte(" + bytes[i] + ") " + r);
        }
        System.out.println("-80/16 " + Byte.parseByte("-80", 16) + " " + new Byte((byte) 200) + " "
            + new Byte(Byte.MIN_VALUE).hashCode());

        char[] probe = { '0', '1', '7', '9', 'a', 'f', 'g', 'z', 'A', 'F', 'Z', '/', ':', '@', '[', '`', '{', ' ' };
        int[] radices = { 2, 8, 10, 16, 36, 1, 37 };
        for (int r = 0; r < radices.length; r++) {
            StringBuffer line = new StringBuffer("digit radix " + radices[r] + ":");
            for (int i = 0; i < probe.length; i++) {
                line.append(' ').append(Character.digit(probe[i], radices[r]));
            }
            System.out.println(line.toString());
        }
        System.out.println("Integer " + Integer.MIN_VALUE + " " + Integer.MAX_VALUE + " Long " + Long.MIN_VALUE
            + " " + Long.MAX_VALUE + " Short " + Short.MIN_VALUE + " " + Short.MAX_VALUE + " Byte " + Byte.MIN_VALUE
            + " " + Byte.MAX_VALUE + " radix " + Character.MIN_RADIX + " " + Character.MAX_RADIX
            + " char " + (int) Character.MIN_VALUE + " " + (int) Character.MAX_VALUE);
        System.out.println("equals " + new Integer(5).equals(new Integer(5)) + " " + new Integer(5).equals(new Long(5))
            + " " + new Long(5).equals(new Long(5)) + " " + new Boolean(true).equals(new Boolean(true))
            + " " + new Character('x').equals(new Character('x')) + " " + new Byte((byte) 1).equals(new Short((short) 1)));
        System.out.println("Boolean " + new Boolean(true) + " " + new Boolean(false) + " " + new Boolean(true).hashCode()
            + " " + new Boolean(false).hashCode() + " " + new Boolean(false).booleanValue());
        System.out.println("Character " + new Character('q') + " " + new Character('q').hashCode() + " "
            + new Character('q').charValue());
        System.out.println("Math " + Math.abs(-5) + " " + Math.abs(Integer.MIN_VALUE) + " " + Math.abs(-5L) + " "
            + Math.max(3, -4) + " " + Math.min(3, -4) + " " + Math.max(3L, 9L) + " " + Math.min(Long.MIN_VALUE, 0L));
    }

    static String tryParseInt(String s, int radix) {
        try {
            return String.valueOf(Integer.parseInt(s, radix));
        } catch (NumberFormatException e) {
            return "NumberFormatException";
        }
    }
}
