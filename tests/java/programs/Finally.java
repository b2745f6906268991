// try/finally in the older class format, where finally blocks are subroutines (jsr and ret).
public class Finally {
    static int calls;

    static int f(int x) {
        try {
            if (x < 0) throw new IllegalArgumentException("negative");
            if (x == 0) return 100;
            return x * 2;
        } finally {
            calls++;
        }
    }

    static String nested(int x) {
        StringBuffer sb = new StringBuffer();
        try {
            try {
                sb.append("a");
                if (x == 1) throw new RuntimeException();
                sb.append("b");
            } finally {
                sb.append("c");
                if (x == 2) return sb.append("!").toString();
            }
            sb.append("d");
        } catch (RuntimeException e) {
            sb.append("e");
        } finally {
            sb.append("f");
        }
        return sb.toString();
    }

    public static void main(String[] args) {
        System.out.println(f(5) + " " + f(0));
        try {
            f(-1);
        } catch (IllegalArgumentException e) {
            System.out.println("caught " + e.getMessage());
        }
        System.out.println("calls " + calls);
        System.out.println(nested(0) + " " + nested(1) + " " + nested(2));
        int n = 0;
        for (int i = 0; i < 1000; i++) {
            try {
                n += i;
            } finally {
                n -= 1;
            }
        }
        System.out.println(n);
        synchronized (Finally.class) {
            System.out.println("locked");
        }
    }
}
