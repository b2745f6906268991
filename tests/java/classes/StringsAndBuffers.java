// String searching, comparison and case; StringBuffer growth, editing and sharing with its Strings.
public class StringsAndBuffers {
    public static void main(String[] args) {
        String s = "abcabcABC xyz";
        int[] from = { -5, 0, 1, 3, 4, 12, 13, 14, 100 };
        for (int i = 0; i < from.length; i++) {
            int f = from[i];
            System.out.println("from " + f + ": " + s.indexOf('b', f) + " " + s.lastIndexOf('b', f) + " "
                + s.indexOf("bc", f) + " " + s.indexOf("", f) + " " + s.startsWith("abc", f) + " " + s.startsWith("", f));
        }
        System.out.println(s.indexOf('z') + " " + s.indexOf('q') + " " + s.lastIndexOf('c') + " " + s.indexOf("ABC")
            + " " + s.indexOf("xyzw") + " " + s.indexOf(0x10063) + " " + s.endsWith("xyz") + " " + s.endsWith(""));
        String[][] pairs = { { "abc", "abd" }, { "abc", "ab" }, { "", "a" }, { "b", "a" }, { "same", "same" },
            { "A", "a" }, { "\u00e9", "e" } };
        for (int i = 0; i < pairs.length; i++) {
            String a = pairs[i][0];
            String b = pairs[i][1];
            System.out.println("compare " + a.length() + "/" + b.length() + ": " + a.compareTo(b) + " " + a.equals(b)
                + " " + a.hashCode() + " " + b.hashCode());
        }
        System.out.println(s.regionMatches(true, 3, "ABCabc", 0, 6) + " " + s.regionMatches(false, 3, "ABCabc", 0, 6)
            + " " + s.regionMatches(false, 0, "abc", 0, 3) + " " + s.regionMatches(true, -1, "abc", 0, 1)
            + " " + s.regionMatches(true, 11, "yz", 0, 3) + " " + s.regionMatches(true, 0, "x", 0, 0));
        System.out.println("[" + "  pad \t\n".trim() + "][" + "".trim() + "][" + "x".trim() + "][" + " \u0001".trim() + "]");
        System.out.println(s.replace('b', 'B') + " " + s.replace('q', 'Q') + " " + s.toUpperCase() + " " + s.toLowerCase());
        String latin = "\u00c0\u00e9\u00d6\u00f8x";
        System.out.println(codes(latin.toUpperCase()) + " " + codes(latin.toLowerCase()));
        System.out.println(s.substring(3) + "|" + s.substring(3, 6) + "|" + s.substring(13) + "|" + s.concat("!") + "|"
            + "".concat(""));
        System.out.println(String.valueOf(true) + String.valueOf('c') + String.valueOf(-7) + String.valueOf(-7L)
            + String.valueOf((Object) null) + String.valueOf(new char[] { 'h', 'i' }) + String.valueOf(new char[] { 'a', 'b', 'c' }, 1, 2));
        char[] dst = new char[6];
        "hello".getChars(1, 4, dst, 2);
        System.out.println(codes(new String(dst)) + " " + new String(new char[] { 'x', 'y', 'z' }, 1, 2) + " "
            + new String("copy") + " " + new String().length() + " " + new String(new StringBuffer("sb")));

        // Exceptions, by class only: messages differ between libraries.
        System.out.println(thrown(new Runnable() { public void run() { "abc".charAt(3); } }));
        System.out.println(thrown(new Runnable() { public void run() { "abc".charAt(-1); } }));
        System.out.println(thrown(new Runnable() { public void run() { "abc".substring(2, 1); } }));
        System.out.println(thrown(new Runnable() { public void run() { "abc".substring(4); } }));
        System.out.println(thrown(new Runnable() { public void run() { new String(new char[2], 1, 2); } }));
        System.out.println(thrown(new Runnable() { public void run() { "abc".compareTo(null); } }));
        System.out.println(thrown(new Runnable() { public void run() { new StringBuffer("ab").charAt(2); } }));
        System.out.println(thrown(new Runnable() { public void run() { new StringBuffer("ab").insert(3, 'x'); } }));
        System.out.println(thrown(new Runnable() { public void run() { new StringBuffer("ab").delete(2, 1); } }));
        System.out.println(thrown(new Runnable() { public void run() { new StringBuffer("ab").deleteCharAt(2); } }));
        System.out.println(thrown(new Runnable() { public void run() { new StringBuffer("ab").setLength(-1); } }));
        System.out.println(thrown(new Runnable() { public void run() { new StringBuffer(-1); } }));

        // Growth through the Java paths: the larger of the need and twice the capacity plus two.
        StringBuffer sb = new StringBuffer();
        int cap = sb.capacity();
        System.out.println("capacity " + cap);
        for (int i = 0; i < 200; i++) {
            sb.append((char) ('a' + i % 26));
            if (sb.capacity() != cap) {
                cap = sb.capacity();
                System.out.println("length " + sb.length() + " capacity " + cap);
            }
        }
        StringBuffer e = new StringBuffer(5);
        e.ensureCapacity(3);
        System.out.print(e.capacity() + " ");
        e.ensureCapacity(6);
        System.out.print(e.capacity() + " ");
        e.ensureCapacity(100);
        System.out.print(e.capacity() + " ");
        e.append(new char[150]);
        System.out.print(e.capacity() + " ");
        StringBuffer z = new StringBuffer(0);
        z.append('x');
        System.out.print(z.capacity() + " ");
        z.setLength(40);
        System.out.println(z.capacity() + " " + z.length() + " " + (int) z.charAt(39) + " " + new StringBuffer("abc").capacity());

        // The same growth through append(String) and append(int).
        StringBuffer n = new StringBuffer();
        StringBuffer caps = new StringBuffer("append capacities:");
        for (int i = 0; i < 12; i++) {
            n.append("abcdefg");
            n.append(-1234567);
            caps.append(' ').append(n.capacity());
        }
        System.out.println(caps + " length " + n.length());
        StringBuffer exact = new StringBuffer(0);
        exact.append("0123456789");
        System.out.println("from empty " + exact.capacity() + " " + new StringBuffer(3).append(Integer.MIN_VALUE).capacity());

        // Editing.
        StringBuffer b = new StringBuffer("0123456789");
        b.insert(0, "<").insert(b.length(), '>').insert(5, true).insert(1, -12).insert(2, 99999999999L);
        System.out.println(b);
        b.delete(1, 4).deleteCharAt(0).delete(3, 1000);
        System.out.println(b + " " + b.length());
        b.setLength(0);
        b.append("x").append(1).append(-2147483648).append(' ').append(9223372036854775807L).append(false)
            .append((Object) null).append((String) null).append(new char[] { '!', '?' }).append(new char[] { 'a', 'b', 'c' }, 1, 1)
            .insert(0, (Object) null).insert(0, new char[] { '[' });
        System.out.println(b);
        System.out.println(new StringBuffer("stressed").reverse() + " " + new StringBuffer("").reverse() + " "
            + new StringBuffer("x").reverse());
        StringBuffer g = new StringBuffer("hello");
        g.setCharAt(0, 'j');
        char[] gc = new char[3];
        g.getChars(1, 4, gc, 0);
        System.out.println(g + " " + new String(gc));

        // A String made by toString keeps its text when the buffer changes afterwards.
        StringBuffer shared = new StringBuffer("shared");
        String before = shared.toString();
        shared.setCharAt(0, 'S');
        String second = shared.toString();
        shared.append(" more text that forces the buffer to grow");
        String third = shared.toString();
        shared.setLength(3);
        shared.append("!");
        String fourth = shared.toString();
        shared.reverse();
        shared.insert(0, '#');
        shared.delete(1, 2);
        System.out.println(before + "|" + second + "|" + third + "|" + fourth + "|" + shared);
        StringBuffer shared2 = new StringBuffer(32).append("abc");
        String t1 = shared2.toString();
        shared2.append("def");
        shared2.append(42);
        String t2 = new String(shared2);
        shared2.setLength(1);
        System.out.println(t1 + " " + t2 + " " + shared2 + " " + "concat " + 1 + 'c' + true + 5L + null);
    }

    static String codes(String s) {
        StringBuffer b = new StringBuffer();
        for (int i = 0; i < s.length(); i++) {
            b.append(Integer.toHexString(s.charAt(i))).append(i + 1 < s.length() ? "," : "");
        }
        return b.toString();
    }

    static String thrown(Runnable r) {
        try {
            r.run();
            return "no exception";
        } catch (RuntimeException e) {
            return e.getClass().getName();
        }
    }
}
