// The short runs of instructions the machine runs as one: compares of two locals or a local
// and a constant, operations from locals into a local, elements read and written through
// locals, a[i++], counted loops, operations and elements on the stack, long compares with
// zero, switch (a[i++]), a[i] = b[j op k], loops counted to a constant, whole counted loops
// over arrays, a stack machine's statements, a switch loop's jumps back to its switch; at the
// edges of their values and with exceptions inside.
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

    static int[] ints = {5, -3, 0x7fffffff};
    static byte[] bytes = {-128, 127, 0};
    static char[] chars = {65535, 'a', 0};

    static int[] pick(int[] a, boolean none) { return none ? null : a; }

    // Operations and element accesses whose operands are on the stack, large constants
    // compared with a local, and x = a + b; if (x rel d) loops.
    static String stackRuns(int a, int b) {
        int s = (a + 1) + (b - 1), d = (a * 3) - (b * 5), p = (a + 1) * (b + 2);
        int n = (a + 1) & (b - 1), o = (a + 1) | (b - 1), x = (a + 1) ^ (b - 1);
        int l = (a + 1) << (b + 1), r = (a - 1) >> (b + 1), u = (a - 1) >>> (b + 1);
        int bits = 0;
        if (a == 100000) bits |= 1;
        if (a != 100000) bits |= 2;
        if (a < 0x7fffffff) bits |= 4;
        if (a >= -100000) bits |= 8;
        if (a > 0x80000000) bits |= 16;
        if (a <= 65535) bits |= 32;
        int big = 1000003, e = 0;
        StringBuffer sb = new StringBuffer();
        int[] none = null;
        for (int i = -1; i <= 3; i++) {
            try {
                sb.append(ints[i + b - b]).append(bytes[i + b - b]).append((int) chars[i + b - b]);
                pick(ints, false)[i + a - a] = a;
                bytes[i + a - a] = (byte) b;
                chars[i + a - a] = (char) b;
                pick(ints, i == 2)[i - 0 * a] = b;
            } catch (ArrayIndexOutOfBoundsException ex) {
                sb.append('I');
            } catch (NullPointerException ex) {
                sb.append('N');
            }
            sb.append(',');
        }
        int[] acc = {1, 2, 3, 4, 5, 6};
        for (int i = 0; i < 6; i++) {
            acc[i] += a;
            acc[i] -= b;
            acc[i] *= b;
            acc[i] &= ~i;
            acc[i] |= i << 3;
            acc[i] ^= a;
        }
        // The index and the value come from locals; the index is one off the end and below 0.
        int last = 5, one = 1, val = b;
        for (int k = 0; k < 3; k++) {
            try {
                acc[last - k] = val;
                acc[k + last] = val;
            } catch (ArrayIndexOutOfBoundsException ex) {
                e = e * 10 + k;
            }
            try {
                none[last - one] = val;
            } catch (NullPointerException ex) {
                e++;
            }
            try {
                acc[one - last] = val;
            } catch (ArrayIndexOutOfBoundsException ex) {
                e += 100;
            }
        }
        // x = a + b; if (x rel d), through the wrap at the int range's ends.
        int steps = 0, lim = 0x7ffffff0, step = b == 0 ? 1 : (b & 7) + 1;
        for (int j = lim - 40; j <= lim; j += step) steps++;
        int w = 0x7fffffff - 3, wraps = 0;
        for (int j = w; j > 0; j += step) wraps++;
        int same = a, self = 0;
        same = same + b;
        if (same > same) self = 1;
        for (int j = a; j < a + 12; j += step) self += 2;
        for (int j = -a; j != -a + 16 * step; j += step) self += 3;
        for (int j = 0; j >= -20; j += -step) self += 5;
        for (int j = a; j == a; j += step) self += 7;
        int over = 0;
        for (int i = 0; i < 300000; i++) over++;
        for (int i = 100000; i >= -100000; i -= 1000) over++;
        for (int i = 0; i != 100000; i += 500) over++;
        return s + " " + d + " " + p + " " + n + " " + o + " " + x + " " + l + " " + r + " " + u + " " + bits
                + " " + big + " " + sb + " " + acc[0] + " " + acc[3] + " " + acc[5] + " " + e + " " + steps + " "
                + wraps + " " + self + " " + over + " " + ints[0] + " " + bytes[1] + " " + (int) chars[2];
    }

    // Long operations on the stack and into a local, compares with zero.
    static String longRuns(long a, long b) {
        long s = (a + 1L) + (b - 1L), d = (a ^ b) - (a | b), p = (a + 2L) * (b - 3L);
        long n = (a + 1L) & (b + 1L), o = (a - 1L) | (b - 1L), x = (a >>> 17) ^ (b << 5);
        long one = 1L, zero = 0L;
        long y = (a + one) ^ (b + zero);
        int bits = 0;
        if (a == 0L) bits |= 1;
        if (a != 0L) bits |= 2;
        if (a < 0L) bits |= 4;
        if (a >= 0L) bits |= 8;
        if (a > 0L) bits |= 16;
        if (a <= 0L) bits |= 32;
        if ((a & 0x10000L) != 0L) bits |= 64;
        if ((a - b) > 0L) bits |= 128;
        return s + " " + d + " " + p + " " + n + " " + o + " " + x + " " + y + " " + bits;
    }

    // switch (prog[pc++]): keys in the table, outside it on both sides, and pc running off the end.
    static String switchRuns() {
        int[] prog = {0, 3, 1, -1, 2, 7, 0x7fffffff, 0x80000000, 4, 2};
        int pc = 0, acc = 0, rounds = 0;
        StringBuffer sb = new StringBuffer();
        try {
            for (;;) {
                rounds++;
                switch (prog[pc++]) {
                    case 0: acc += 1; break;
                    case 1: acc *= 3; break;
                    case 2: acc -= 7; break;
                    case 3: acc ^= 0x55; break;
                    case 4: acc <<= 1; break;
                    default: acc = acc * 31 + pc; break;
                }
                sb.append(acc).append(' ');
            }
        } catch (ArrayIndexOutOfBoundsException e) {
            sb.append("end pc=").append(pc).append(" rounds=").append(rounds);
        }
        return sb.toString();
    }

    // a[i] = b[j op k] and if (a[i] == 0) through locals: an overlapping copy, and errors
    // from the read coming before those of the store.
    static String copyRuns(int k) {
        StringBuffer sb = new StringBuffer();
        int[] a = {10, 20, 30, 40, 50, 60};
        int[] b = {-1, 0x7fffffff, 0x80000000, 3, 0, 9};
        int[] none = null;
        boolean[] flags = {true, false, false, true};
        int zeros = 0, set = 0;
        for (int i = -1; i <= 6; i++) {
            int j = i - k, one = 1;
            try {
                a[i] = b[j];
                sb.append('a').append(a[i]);
                a[i] = b[j + k];
                sb.append('b').append(a[i]);
                a[i] = b[i - k];
                sb.append('c').append(a[i]);
                a[i] = a[i + 1];
                sb.append('d').append(a[i]);
                a[i] = a[i - 1];
                sb.append('e').append(a[i]);
                a[i] = b[i - one];
                sb.append('f').append(a[i]);
            } catch (ArrayIndexOutOfBoundsException e) {
                sb.append('I');
            }
            try {
                none[i] = b[j];
            } catch (ArrayIndexOutOfBoundsException e) {
                sb.append('R');
            } catch (NullPointerException e) {
                sb.append('N');
            }
            try {
                b[i] = none[j];
            } catch (ArrayIndexOutOfBoundsException e) {
                sb.append('S');
            } catch (NullPointerException e) {
                sb.append('M');
            }
            try {
                if (!flags[i]) zeros++;
                if (flags[i]) set++;
                if (b[i] == 0) zeros += 10;
                if (b[i] != 0) set += 10;
            } catch (ArrayIndexOutOfBoundsException e) {
                sb.append('F');
            }
            sb.append(',');
        }
        try {
            if (none[0] == 0) zeros = -1;
        } catch (NullPointerException e) {
            sb.append('Z');
        }
        for (int i = 0; i < 6; i++) sb.append(' ').append(a[i]).append('/').append(b[i]);
        return sb + " " + zeros + " " + set;
    }

    // Counted loops ending on a constant: one byte or from the constant pool, up and down.
    static String countedRuns(int start) {
        int a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0;
        for (int i = start; i < 100; i++) a++;
        for (int i = start; i > -128; i -= 3) b++;
        for (int i = start; i <= 127; i += 5) c++;
        for (int i = start; i != 40; i++) if (++d > 1000) break;
        for (int i = start; i == 7; i++) e++;
        for (int i = start; i >= -100; i -= 2) f++;
        for (int i = start; i < 300000; i += 127) g++;
        for (int i = start + 200000; i > 100000; i -= 99) g++;
        for (int i = start; i != 200000; i += 100) if (++h > 5000) break;
        for (int i = start + 150000; i == 150007; i++) h += 10;
        for (int i = start; i >= -150000; i -= 128) h++;
        for (int i = start; i <= 250000; i += 101) h++;
        return a + " " + b + " " + c + " " + d + " " + e + " " + f + " " + g + " " + h;
    }

    static String sum(int[] a) {
        long h = 0;
        for (int i = 0; i < a.length; i++) h = h * 31 + a[i];
        return Long.toString(h);
    }

    // Counted loops run whole: a[i] = C, a[i] = b[i + c] and the swap of a[i] and a[k - i],
    // stepped by a constant or a local, tested against a local or a constant; running off
    // either end of an array, over a null, over an array of another kind.
    static String wholeLoops(int n, int s, int k) {
        StringBuffer sb = new StringBuffer();
        int[] ia = new int[8];
        byte[] ba = new byte[8];
        boolean[] za = new boolean[8];
        char[] ca = new char[8];
        int[] none = null;
        int i = 0;
        try {
            for (i = 0; i < n; i++) ia[i] = -7;
        } catch (ArrayIndexOutOfBoundsException e) {
            sb.append("I").append(i);
        }
        try {
            for (i = n - 1; i >= 0; i -= 2) ba[i] = (byte) 300;
        } catch (ArrayIndexOutOfBoundsException e) {
            sb.append("B").append(i);
        }
        try {
            for (i = k; i <= n; i += s) za[i] = true;
        } catch (ArrayIndexOutOfBoundsException e) {
            sb.append("Z").append(i);
        }
        try {
            for (i = 0; i != n; i = s + i) ca[i] = 65535;
        } catch (ArrayIndexOutOfBoundsException e) {
            sb.append("C").append(i);
        }
        try {
            for (i = 7; i > k; i--) ca[i] = (char) -2;
        } catch (ArrayIndexOutOfBoundsException e) {
            sb.append("c").append(i);
        }
        try {
            for (i = 0; i < 100000; i++) ia[i] = 32767;
        } catch (ArrayIndexOutOfBoundsException e) {
            sb.append("P").append(i);
        }
        try {
            for (i = 0; i < n; i++) none[i] = 1;
        } catch (NullPointerException e) {
            sb.append("N").append(i);
        }
        int[] src = {1, -2, 3, 0x7fffffff, 0x80000000, 6, 7, 8, 9, 10};
        int[] dst = new int[8];
        try {
            for (i = 0; i < n; i++) dst[i] = src[i];
        } catch (ArrayIndexOutOfBoundsException e) {
            sb.append("D").append(i);
        }
        try {
            for (i = 0; i < n; i++) dst[i] = src[i + 3];
        } catch (ArrayIndexOutOfBoundsException e) {
            sb.append("E").append(i);
        }
        try {
            for (i = n; i >= 0; i--) dst[i] = src[i - 2];
        } catch (ArrayIndexOutOfBoundsException e) {
            sb.append("F").append(i);
        }
        try {
            for (i = 0; i < n; i++) src[i] = src[i + 1];
        } catch (ArrayIndexOutOfBoundsException e) {
            sb.append("G").append(i);
        }
        try {
            for (i = 0; i < n; i += s) dst[i] = none[i];
        } catch (NullPointerException e) {
            sb.append("H").append(i);
        }
        int t = -1, half = (n + 1) >> 1;
        try {
            for (i = 0; i < half; i++) {
                t = ia[i];
                ia[i] = ia[k - i];
                ia[k - i] = t;
            }
        } catch (ArrayIndexOutOfBoundsException e) {
            sb.append("S").append(i).append('/').append(t);
        }
        int[] perm = {0, 1, 2, 3, 4, 5, 6, 7};
        int top = k < 8 ? k : 7;
        half = (top + 1) >> 1;
        for (i = 0; i < half; i++) {
            t = perm[i];
            perm[i] = perm[top - i];
            perm[top - i] = t;
        }
        boolean[] sieve = new boolean[5001];
        int primes = 0;
        for (i = 2; i <= 5000; i++) {
            if (!sieve[i]) {
                primes++;
                for (int j = i + i; j <= 5000; j += i) sieve[j] = true;
            }
        }
        int h = 0;
        for (i = 0; i < 8; i++) h = h * 7 + ba[i] + (za[i] ? 100 : 0) + ca[i];
        return sb + " " + sum(ia) + " " + h + " " + sum(dst) + " " + sum(src) + " " + sum(perm) + " " + t + " "
                + primes;
    }

    // A little stack machine in int arrays: pushes, loads, stores and operations, with its
    // stack run under and over, its registers missed and its program run off the end.
    static String stackMachine(int[] prog, int depth) {
        int[] stack = new int[depth], regs = new int[2];
        int pc = 0, sp = 0, steps = 0;
        StringBuffer sb = new StringBuffer();
        try {
            for (;;) {
                steps++;
                switch (prog[pc++]) {
                    case 0: stack[sp++] = prog[pc++]; break;
                    case 1: stack[sp++] = regs[prog[pc++]]; break;
                    case 2: regs[prog[pc++]] = stack[--sp]; break;
                    case 3: sp--; stack[sp - 1] += stack[sp]; break;
                    case 4: sp--; stack[sp - 1] -= stack[sp]; break;
                    case 5: sp--; stack[sp - 1] *= stack[sp]; break;
                    case 6: sp--; stack[sp - 1] &= stack[sp]; break;
                    case 7: sp--; stack[sp - 1] |= stack[sp]; break;
                    case 8: sp--; stack[sp - 1] ^= stack[sp]; break;
                    case 9: sb.append(stack[--sp]).append(' '); break;
                    case 10: stack[sp - 1] += stack[sp]; break;
                    default: return sb + "halt " + pc + " " + sp + " " + steps + " " + regs[0] + " " + regs[1];
                }
            }
        } catch (ArrayIndexOutOfBoundsException e) {
            return sb + "out " + pc + " " + sp + " " + steps + " " + regs[0] + " " + regs[1];
        }
    }

    // Long statements into a local: d = a op (b op1 K), d = a op (b shift c),
    // d = (a shift c) op (b shift c') and x = x op1 K op K', every operation and shift, counts
    // past 63 and below 0, division by -1 and a constant that divides by zero.
    static String longStatements(long a, long b) {
        long d, x = a;
        StringBuffer sb = new StringBuffer();
        d = a + b * 6364136223846793005L; sb.append(d).append(' ');
        d = a - b + 1442695040888963407L; sb.append(d).append(' ');
        d = a * (b - 7L); sb.append(d).append(' ');
        d = a & (b & 0xff00ff00ff00ff00L); sb.append(d).append(' ');
        d = a | (b | 0x10000L); sb.append(d).append(' ');
        d = a ^ (b ^ -2L); sb.append(d).append(' ');
        d = a + b / -1L; sb.append(d).append(' ');
        d = a - b % -1L; sb.append(d).append(' ');
        d = a * (b / 1000003L); sb.append(d).append(' ');
        d = a ^ b % 1000003L; sb.append(d).append(' ');
        d = a + (b << 5); sb.append(d).append(' ');
        d = a - (b >> 40); sb.append(d).append(' ');
        d = a * (b >>> 17); sb.append(d).append(' ');
        d = a & (b << 63); sb.append(d).append(' ');
        d = a | (b >> 64); sb.append(d).append(' ');
        d = a ^ (b >>> -1); sb.append(d).append(' ');
        d = a + (b << 0); sb.append(d).append(' ');
        d = (a >>> 17) ^ (b << 5); sb.append(d).append(' ');
        d = (a << 70) + (b >> 63); sb.append(d).append(' ');
        d = (a >> 1) - (b >>> 1); sb.append(d).append(' ');
        d = (a << 3) * (b << 2); sb.append(d).append(' ');
        d = (a >>> 32) & (b >> -32); sb.append(d).append(' ');
        d = (a >> 0) | (b >>> 63); sb.append(d).append(' ');
        x = x * 6364136223846793005L + 1442695040888963407L; sb.append(x).append(' ');
        x = x + 0x5deece66dL - 11L; sb.append(x).append(' ');
        x = x - 99L * 3L; sb.append(x).append(' ');
        x = x / -1L & 0xffffffffffffL; sb.append(x).append(' ');
        x = x % 1000003L | 0x100000000L; sb.append(x).append(' ');
        x = x ^ 0x7fffffffffffffffL ^ 0x8000000000000000L; sb.append(x).append(' ');
        x = x & 0xf0f0f0f0f0L * 5L; sb.append(x);
        return sb.toString();
    }

    // A stack machine's statements one by one: a[i++] = c[b[j++]], c[b[j++]] = s[--k],
    // sp--; s[sp - 1] op= s[sp], i = a[i++], if (s[--k] != 0), failing at each of their arrays
    // (null, either end), the steps before the failure kept.
    static String machineStatements(int[] a, int[] b, int[] c, int i, int j) {
        StringBuffer sb = new StringBuffer();
        int k = j, t = 0;
        try { a[i++] = c[b[j++]]; sb.append("p"); } catch (RuntimeException e) { sb.append(e instanceof NullPointerException ? "N" : "B"); }
        sb.append(i).append(',').append(j).append(' ');
        try { c[b[j++]] = a[--k]; sb.append("s"); } catch (RuntimeException e) { sb.append(e instanceof NullPointerException ? "N" : "B"); }
        sb.append(j).append(',').append(k).append(' ');
        try { c[b[j--]] = a[k += 2]; sb.append("s"); } catch (RuntimeException e) { sb.append(e instanceof NullPointerException ? "N" : "B"); }
        sb.append(j).append(',').append(k).append(' ');
        try { k--; a[k - 1] += b[k]; sb.append("+"); } catch (RuntimeException e) { sb.append(e instanceof NullPointerException ? "N" : "B"); }
        sb.append(k).append(' ');
        try { i--; a[i + 2] -= b[j]; sb.append("-"); } catch (RuntimeException e) { sb.append(e instanceof NullPointerException ? "N" : "B"); }
        sb.append(i).append(' ');
        try { a[i - 1] *= a[i]; sb.append("*"); } catch (RuntimeException e) { sb.append(e instanceof NullPointerException ? "N" : "B"); }
        try { j++; a[j + 1] &= c[i]; sb.append("&"); } catch (RuntimeException e) { sb.append(e instanceof NullPointerException ? "N" : "B"); }
        sb.append(j).append(' ');
        try { k++; b[k + 127] |= a[j]; sb.append("|"); } catch (RuntimeException e) { sb.append(e instanceof NullPointerException ? "N" : "B"); }
        try { k -= 3; c[k - 128] ^= b[i]; sb.append("^"); } catch (RuntimeException e) { sb.append(e instanceof NullPointerException ? "N" : "B"); }
        sb.append(k).append(' ');
        try { t = b[k++]; i = a[i++]; sb.append("t").append(t); } catch (RuntimeException e) { sb.append(e instanceof NullPointerException ? "N" : "B"); }
        sb.append(i).append(',').append(k).append(' ');
        try { if (a[--k] != 0) sb.append("nz"); else sb.append("z"); } catch (RuntimeException e) { sb.append(e instanceof NullPointerException ? "N" : "B"); }
        try { if (b[k -= 2] == 0) sb.append("z"); else sb.append("nz"); } catch (RuntimeException e) { sb.append(e instanceof NullPointerException ? "N" : "B"); }
        sb.append(k).append(' ');
        t = k;
        i = t;
        return sb.append(i).append(" ").append(a == null ? "-" : sum(a)).append(' ').append(b == null ? "-" : sum(b)).append(' ')
                .append(c == null ? "-" : sum(c)).toString();
    }

    static int[] copy(int[] a) {
        int[] c = new int[a.length];
        System.arraycopy(a, 0, c, 0, a.length);
        return c;
    }

    // A switch loop whose cases end in a jump back to the switch: every key, one outside the
    // table, the program running off its end, a null program.
    static String switchLoop(int[] prog) {
        int pc = 0, acc = 1, steps = 0;
        StringBuffer sb = new StringBuffer();
        try {
            for (;;) {
                steps++;
                switch (prog[pc++]) {
                    case 0: acc += prog[pc++]; break;
                    case 1: acc *= 3; break;
                    case 2: acc = (acc & 0xffff) - 5; break;
                    case 3: if (acc < 100 && steps < 60) pc = 0; break;
                    case 4: return sb.append("halt ").append(acc).append(' ').append(steps).toString();
                    default: acc ^= steps; break;
                }
            }
        } catch (RuntimeException e) {
            return sb.append(e instanceof NullPointerException ? "null " : "out ").append(pc).append(' ').append(acc)
                    .append(' ').append(steps).toString();
        }
    }

    // Counted loops of long statements: every operation and shift, constants dividing with
    // -1 and Long.MIN_VALUE, tests jumping over statements and to the loop's end, steps up and
    // down to a constant or a local, a local first set inside the loop, and a loop long enough
    // to be interrupted by the thread's turn ending.
    static String longLoops(long a, long b, int n) {
        long x = a, acc = b, p = 1L, q = -1L;
        for (int i = 0; i < n; i++) {
            x = x * 6364136223846793005L + 1442695040888963407L;
            long y = (x >>> 17) ^ (x << 5);
            acc += y % 1000003L;
            if ((acc & 0x10000L) != 0) acc -= y >> 40;
            x = x / -1L + 3L;
        }
        for (int i = 2; i <= n; i += 2) {
            p = p - (q >>> 63);
            q = q | (acc << 63);
            if ((x & 0x3L) == 0) p = acc ^ x % -1L;
            acc = acc * (x ^ 0x8000000000000000L);
        }
        long s = a, t = b;
        for (int i = n; i > -7; i -= 3) {
            s = s & (t | 0xff00ff00ff00ff00L);
            if ((s & 0x8000000000000000L) == 0) t = s * (t >> 63);
            t = (t >> 1) - (s << -1);
            s = s / 7L - 5L;
            if ((t & 5L) != 0) s = t + s % 3L;
        }
        long u = 0, v = a;
        for (int i = 0; i != n; i += 1) {
            u = v - (u << 3);
            v = u ^ v * 0x5deece66dL;
            if ((v & 0xf0L) == 0) u = v + (u >> 2);
        }
        return x + " " + acc + " " + p + " " + q + " " + s + " " + t + " " + u + " " + v;
    }

    static int flagBits(long x) {
        int bits = 0;
        if ((x & 0x8000000000000000L) != 0) bits |= 1;
        if ((x & 0x10000L) == 0) bits |= 2;
        if ((x & -1L) != 0) bits |= 4;
        if ((x & 0xffffffff00000000L) == 0) bits |= 8;
        return bits;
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
        for (int i = 0; i < values.length; i++) System.out.println(stackRuns(values[i], values[(i + 4) % values.length]));
        System.out.println(switchRuns());
        for (int k = -1; k <= 2; k++) System.out.println(copyRuns(k));
        int[] starts = {7, -200, 40, 120, 0};
        for (int i = 0; i < starts.length; i++) System.out.println(countedRuns(starts[i]));
        int max = 0x7fffffff, min = 0x80000000;
        int[][] programs = {
            {0, max, 0, 1, 3, 9, 0, min, 0, -1, 4, 9, 0, 7, 0, -3, 5, 9, 0, 0xff0f, 0, 0x0ff0, 6, 9, 0, min, 0, 10,
             7, 9, 0, -1, 0, 12345, 8, 9, 0, 42, 2, 1, 1, 1, 1, 1, 3, 2, 0, 1, 0, 9, 0, max, 0, max, 5, 9, 99},
            {0, 1, 0, 2, 0, 3, 0, 4}, {9}, {0, 5, 3}, {0}, {0, 5, 2, 7}, {1, -1}, {0, 1, 10}, {0, 1, 0, 2, 10, 9, 9},
        };
        for (int i = 0; i < programs.length; i++)
            System.out.println(stackMachine(programs[i], 3) + " | " + stackMachine(programs[i], 1));
        int[][] loopCases = {{8, 1, 7}, {0, 1, 0}, {5, 2, 3}, {9, 3, 8}, {12, 4, 9}, {3, 5, -1}, {10, 1, 10}};
        for (int i = 0; i < loopCases.length; i++)
            System.out.println(wholeLoops(loopCases[i][0], loopCases[i][1], loopCases[i][2]));
        long[] longs = {0L, 1L, -1L, 0x10000L, 0x7fffffffffffffffL, 0x8000000000000000L, 12345678912345L};
        for (int i = 0; i < longs.length; i++)
            for (int j = 0; j < longs.length; j++) System.out.println(longRuns(longs[i], longs[j]));
        for (int i = 0; i < longs.length; i++)
            for (int j = 0; j < longs.length; j++) System.out.println(longStatements(longs[i], longs[j]));
        int[] m1 = {3, 1, 4, 1, 5, 9, 2, 6}, m2 = {0, 7, 2, -1, 8, 3, 6, 5}, m3 = {-4, 0, 11, 12, 13, 14, 15, 16};
        int[][] machineCases = {{0, 0}, {2, 1}, {7, 7}, {8, 0}, {-1, 2}, {3, 3}, {1, 8}, {6, -1}, {4, 6}};
        for (int i = 0; i < machineCases.length; i++) {
            int x = machineCases[i][0], y = machineCases[i][1];
            System.out.println(machineStatements(copy(m1), copy(m2), copy(m3), x, y) + " | "
                    + machineStatements(copy(m1), null, copy(m3), x, y) + " | "
                    + machineStatements(copy(m1), copy(m2), null, x, y) + " | "
                    + machineStatements(null, copy(m2), copy(m3), x, y) + " | "
                    + machineStatements(copy(m1), copy(m3), copy(m2), x, y));
        }
        int[][] switchPrograms = {{0, 5, 1, 2, 1, 3, 7, 4}, {0, 30, 3, 4}, {0, 200, 3, 1, 4}, {1, 1, 0}, {-3, 9, 2, 4}, {}, null,
                                  {0, 0x7fffffff, 1, 2, 0, 99, 1, 3, 4}, {0x80000000, 4}};
        for (int i = 0; i < switchPrograms.length; i++) System.out.println(switchLoop(switchPrograms[i]));
        int[] counts = {0, 1, 2, 5, 17, 200000};
        for (int i = 0; i < longs.length; i++)
            for (int k = 0; k < counts.length; k++)
                System.out.println(longLoops(longs[i], longs[(i + k) % longs.length], counts[k]));
        StringBuffer flags = new StringBuffer();
        for (int i = 0; i < longs.length; i++) flags.append(flagBits(longs[i])).append(' ');
        System.out.println(flags);
        for (int i = 0; i < longs.length; i++)
            for (int j = 0; j < longs.length; j++) System.out.println(longs(longs[i], longs[j]));
    }
}
