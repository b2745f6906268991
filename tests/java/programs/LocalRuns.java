// The short runs of instructions the machine runs as one: compares of two locals or a local
// and a constant, operations from locals into a local, elements read and written through
// locals, a[i++], counted loops; at the edges of their values and with exceptions inside.
public class LocalRuns {
    static int compares(int a, int b) {
        int bits = 0;
        if (a == b) bits |= 1;
        if (a != b) bits |= 2;
        if (a < b) bits |= 4;
        if (a >= b) bits |= 8;
        if (a > b) bits |= 16;
        if (a <= b) bits |= 32;
        if (a == -300) bits |= 64;
        if (a != 7) bits |= 128;
        if (a < -1) bits |= 256;
        if (a >= 32767) bits |= 512;
        if (a > -32768) bits |= 1024;
        if (a <= 100) bits |= 2048;
        return bits;
    }

    static String operations(int a, int b) {
        int s = a + b, d = a - b, p = a * b, n = a & b, o = a | b, x = a ^ b;
        int l = a << b, r = a >> b, u = a >>> b;
        int s2 = a + 5, d2 = a - 300, p2 = a * -3, n2 = a & 0xff, o2 = a | 16, x2 = a ^ -1;
        int l2 = a << 33, r2 = a >> 31, u2 = a >>> 4;
        return s + " " + d + " " + p + " " + n + " " + o + " " + x + " " + l + " " + r + " " + u + " | "
                + s2 + " " + d2 + " " + p2 + " " + n2 + " " + o2 + " " + x2 + " " + l2 + " " + r2 + " " + u2
                + " | " + (a + b) + " " + (a - 1) + " " + (b << a);
    }

    static String elements() {
        int[] ia = new int[6];
        byte[] ba = new byte[6];
        char[] ca = new char[6];
        boolean[] za = new boolean[6];
        for (int i = 0; i < 6; i++) {
            int v = i * -1000000007;
            ia[i] = v;
            ba[i] = 100;
            ca[i] = 'q';
            za[i] = true;
        }
        byte b = -128;
        char c = 65535;
        int k = 2;
        ba[k] = b;
        ca[k] = c;
        ia[k] = 0x7fffffff;
        ba[3] = -7;
        za[4] = false;
        long sum = 0;
        for (int i = 0; i < 6; i++) {
            int x = ia[i];
            sum = sum * 31 + x + ba[i] + ca[i] + (za[i] ? 1 : 0);
        }
        int[] prog = {3, 1, 4, 1, 5, 9, 2, 6};
        int pc = 0, acc = 0, w = 0;
        int[] out = new int[8];
        while (pc < prog.length) {
            acc = acc * 10 + prog[pc++];
            out[w++] = acc;
        }
        int[] perm = {4, 3, 2, 1, 0, 5};
        int top = 4, sign = 0, one = 1;
        for (int i = 0; i < (top + 1) >> 1; i++) {
            int t = perm[i];
            perm[i] = perm[top - i];
            perm[top - i] = t;
        }
        for (int i = 0; i + 1 < 6; i++) sign = sign * 7 + perm[i + one] + perm[top - i];
        try {
            sign += perm[top + top];
        } catch (ArrayIndexOutOfBoundsException e) {
            sign = -sign;
        }
        int[] run = {1, 2, 3, 4, 5, 6};
        for (int i = 1; i < 6; i++) run[i] += run[i - 1];
        for (int i = 0; i + 1 < 6; i++) run[i] -= run[i + 1] * 2;
        int last = 5;
        try {
            run[last] *= run[last + 3];
        } catch (ArrayIndexOutOfBoundsException e) {
            run[last] = -run[last];
        }
        for (int i = 0; i < 6; i++) sign = sign * 3 + run[i];
        return sum + " " + acc + " " + pc + " " + w + " " + out[7] + " " + out[0] + " " + sign;
    }

    static String loops(int n) {
        int total = 0, down = 0;
        for (int i = 0; i < n; i++) total += i;
        for (int i = n; i > -n; i--) down += i;
        for (int i = 0; i <= n; i += 3) total ^= i;
        int same = 0;
        for (int i = 0; i != n; i++) same++;
        return total + " " + down + " " + same;
    }

    static String exceptions() {
        StringBuffer sb = new StringBuffer();
        int[] ia = new int[3];
        byte[] ba = new byte[3];
        char[] ca = null;
        for (int i = -1; i <= 3; i++) {
            try {
                int x = ia[i];
                sb.append(x);
            } catch (ArrayIndexOutOfBoundsException e) {
                sb.append('I');
            }
            try {
                ba[i] = 5;
                sb.append(ba[i]);
            } catch (ArrayIndexOutOfBoundsException e) {
                sb.append('B');
            }
            try {
                ca[i] = 'x';
            } catch (NullPointerException e) {
                sb.append('N');
            }
        }
        int j = 2;
        try {
            while (true) sb.append(ia[j++]);
        } catch (ArrayIndexOutOfBoundsException e) {
            sb.append(" j=").append(j);
        }
        return sb.toString();
    }

    static String longs(long a, long b) {
        long s = a + b, d = a - b, p = a * b, n = a & b, o = a | b, x = a ^ b;
        long c1 = a * 6364136223846793005L, c2 = a + 1442695040888963407L, c3 = a % 1000003L, c4 = a / -7L;
        long h1 = a << 5, h2 = a >> 40, h3 = a >>> 17, h4 = a << 70;
        long t = (a >>> 3) ^ (b << 2);
        int bits = 0;
        if (a == b) bits |= 1;
        if (a != b) bits |= 2;
        if (a < b) bits |= 4;
        if (a >= b) bits |= 8;
        if (a > b) bits |= 16;
        if (a <= b) bits |= 32;
        if ((a & 0x10000L) != 0) bits |= 64;
        String q;
        try {
            q = (a / b) + " " + (a % b);
        } catch (ArithmeticException e) {
            q = "zero";
        }
        return s + " " + d + " " + p + " " + n + " " + o + " " + x + " " + c1 + " " + c2 + " " + c3 + " " + c4
                + " " + h1 + " " + h2 + " " + h3 + " " + h4 + " " + t + " " + bits + " " + q;
    }

    static class Cell {
        int v;
        Object o;
        Cell(int v) { this.v = v; }
    }

    static class Twin extends Cell {
        int w;
        Twin(int v) { super(v); w = v * 2; }
    }

    // One field instruction meets objects of two classes, and a null.
    static String fields() {
        StringBuffer sb = new StringBuffer();
        Cell[] cells = {new Cell(1), new Twin(2), new Cell(3), new Twin(4), null, new Cell(5)};
        int total = 0;
        for (int round = 0; round < 3; round++) {
            for (int i = 0; i < cells.length; i++) {
                try {
                    Cell c = cells[i];
                    c.v += 10;
                    c.o = round == 1 ? null : sb;
                    total += c.v + (c.o == null ? 1000 : 0);
                } catch (NullPointerException e) {
                    sb.append('N');
                }
            }
        }
        return sb + " " + total + " " + ((Twin) cells[3]).w + " " + cells[5].v;
    }

    public static void main(String[] args) {
        int[] values = {0, 1, -1, 7, -300, 100, 101, 32767, -32768, 0x7fffffff, 0x80000000};
        StringBuffer sb = new StringBuffer();
        for (int i = 0; i < values.length; i++)
            for (int j = 0; j < values.length; j++) sb.append(compares(values[i], values[j])).append(',');
        System.out.println(sb);
        for (int i = 0; i < values.length; i++) System.out.println(operations(values[i], values[(i + 3) % values.length]));
        System.out.println(operations(-5, 37));
        System.out.println(elements());
        System.out.println(loops(10) + " " + loops(0) + " " + loops(1));
        System.out.println(exceptions());
        System.out.println(fields());
        long[] longs = {0L, 1L, -1L, 0x10000L, 0x7fffffffffffffffL, 0x8000000000000000L, 12345678912345L};
        for (int i = 0; i < longs.length; i++)
            for (int j = 0; j < longs.length; j++) System.out.println(longs(longs[i], longs[j]));
    }
}
