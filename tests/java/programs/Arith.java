// Integer and long arithmetic at the edges: overflow, division, shifts, conversions.
public class Arith {
    static int[] INTS = {0, 1, -1, 2, -2, 7, -7, 100, 65535, 65536, 0x7fffffff, 0x80000000, 0x12345678, -123456789};
    static long[] LONGS = {0L, 1L, -1L, 3L, -3L, 0x7fffffffL, 0x80000000L, 0xffffffffL,
        0x7fffffffffffffffL, 0x8000000000000000L, 0x123456789abcdefL, -987654321012345L};

    static void ints() {
        long h = 0;
        for (int i = 0; i < INTS.length; i++) {
            for (int j = 0; j < INTS.length; j++) {
                int a = INTS[i], b = INTS[j];
                StringBuffer sb = new StringBuffer();
                sb.append(a + b).append(' ').append(a - b).append(' ').append(a * b).append(' ');
                if (b != 0) sb.append(a / b).append(' ').append(a % b).append(' ');
                sb.append(a << b).append(' ').append(a >> b).append(' ').append(a >>> b).append(' ');
                sb.append(a & b).append(' ').append(a | b).append(' ').append(a ^ b).append(' ');
                sb.append(a < b).append(a <= b).append(a == b);
                String s = sb.toString();
                h = h * 31 + s.hashCode();
                if (i % 5 == 0 && j % 3 == 0) System.out.println(s);
            }
            int a = INTS[i];
            System.out.println(-a + " " + (byte) a + " " + (short) a + " " + (int) (char) a + " " + (long) a + " " + ~a);
        }
        System.out.println("int hash " + h);
    }

    static void longs() {
        long h = 0;
        for (int i = 0; i < LONGS.length; i++) {
            for (int j = 0; j < LONGS.length; j++) {
                long a = LONGS[i], b = LONGS[j];
                String s = (a + b) + " " + (a - b) + " " + (a * b) + " "
                    + (b != 0 ? (a / b) + " " + (a % b) : "-") + " "
                    + (a << (int) b) + " " + (a >> (int) b) + " " + (a >>> (int) b) + " "
                    + (a & b) + " " + (a | b) + " " + (a ^ b) + " " + (a < b) + (a > b) + (a == b);
                h = h * 17 + s.hashCode();
                if (j % 4 == 1) System.out.println(s);
            }
            long a = LONGS[i];
            System.out.println((-a) + " " + (int) a + " " + (a >>> 33) + " " + (~a));
        }
        System.out.println("long hash " + h);
    }

    static void errors() {
        int zero = 0;
        try {
            System.out.println(5 / zero);
        } catch (ArithmeticException e) {
            System.out.println("int / 0");
        }
        try {
            System.out.println(5 % zero);
        } catch (ArithmeticException e) {
            System.out.println("int % 0");
        }
        long lz = 0;
        try {
            System.out.println(5L / lz);
        } catch (ArithmeticException e) {
            System.out.println("long / 0");
        }
        System.out.println(Integer.MIN_VALUE / -1);
        System.out.println(Integer.MIN_VALUE % -1);
        System.out.println(Long.MIN_VALUE / -1L);
        System.out.println(Long.MIN_VALUE % -1L);
    }

    static void library() {
        System.out.println(Integer.parseInt("-12345") + " " + Integer.toString(255, 16) + " " + Integer.toHexString(-1)
            + " " + Integer.toBinaryString(10) + " " + Integer.toOctalString(64));
        System.out.println(Long.parseLong("-9223372036854775808") + " " + Long.toString(-255L, 16));
        System.out.println(Math.abs(-5) + " " + Math.max(3, 9) + " " + Math.min(-3L, 4L));
        try {
            Integer.parseInt("12x");
        } catch (NumberFormatException e) {
            System.out.println("NumberFormatException");
        }
        int x = 0;
        for (int i = 0; i < 1000; i++) {
            x += i * i;
            x ^= x << 3;
        }
        System.out.println(x);
        char c = 'A';
        c += 2;
        System.out.println(c);
        short s = (short) 40000;
        byte b = (byte) 200;
        System.out.println(s + " " + b);
    }

    long lf;
    int inf;

    // Expressions whose values are kept while stored: dup_x1, dup_x2, dup2_x1, dup2_x2, wide iinc.
    static void stackShapes() {
        long[] la = new long[3];
        int[] ia = new int[3];
        Arith h = new Arith();
        la[1] += 7;
        long z = la[0] = 99L;
        int w = ia[2] = 5;
        long q = h.lf = 0x123456789L;
        int r = h.inf = -8;
        la[2] = la[1]++ + ++la[0];
        int big = 10;
        big += 3000;
        big -= 70000;
        System.out.println(la[0] + " " + la[1] + " " + la[2] + " " + z + " " + w + " " + ia[2] + " " + q + " " + r
            + " " + h.lf + " " + big);
    }

    public static void main(String[] args) {
        stackShapes();
        ints();
        longs();
        errors();
        library();
    }
}
