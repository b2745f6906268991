// Strings, string buffers, literals and interning.
public class Strings {
    static final String CONST = "constant";

    public static void main(String[] args) {
        String a = "hello";
        String b = "hel" + "lo";
        System.out.println(a == b);
        System.out.println(a == CONST.substring(0, 0) + a);
        System.out.println(a.equals(new String("hello")));
        System.out.println(a.length() + " " + a.charAt(1) + " " + a.indexOf('l') + " " + a.indexOf('l', 3) + " " + a.indexOf('z'));
        System.out.println(a.indexOf("lo") + " " + a.lastIndexOf('l') + " " + a.substring(1, 3) + " " + a.toUpperCase());
        System.out.println("  trim me ".trim() + "|" + "a,b,c".replace(',', ';') + "|" + "Mixed".toLowerCase());
        System.out.println("abc".compareTo("abd") + " " + "b".compareTo("a") + " " + "abc".compareTo("ab"));
        System.out.println("abc".startsWith("ab") + " " + "abc".endsWith("bc") + " " + "abc".regionMatches(true, 0, "ABX", 0, 2));
        System.out.println(String.valueOf(42) + String.valueOf(true) + String.valueOf('c') + String.valueOf(7L));
        char[] cs = {'x', 'y', 'z'};
        System.out.println(new String(cs) + new String(cs, 1, 2) + String.valueOf(cs));
        StringBuffer sb = new StringBuffer("start");
        for (int i = 0; i < 50; i++) {
            sb.append(i % 10);
        }
        sb.insert(0, "[").append(']').reverse();
        System.out.println(sb.toString() + " " + sb.length());
        sb.setLength(3);
        sb.setCharAt(0, 'Q');
        System.out.println(sb);
        String shared = sb.toString();
        sb.append("more");
        System.out.println(shared + " " + sb);
        StringBuffer d = new StringBuffer();
        d.append((String) null).append(-2147483648).append(true).append('c').append(123456789012L).append((Object) null);
        d.deleteCharAt(0);
        d.delete(0, 2);
        System.out.println(d.toString());
        String big = "";
        for (int i = 0; i < 200; i++) {
            big += (char) ('a' + i % 26);
        }
        System.out.println(big.length() + " " + big.hashCode() + " " + big.substring(190));
        try {
            "abc".charAt(5);
        } catch (StringIndexOutOfBoundsException e) {
            System.out.println("StringIndexOutOfBoundsException");
        }
        try {
            "abc".substring(2, 1);
        } catch (StringIndexOutOfBoundsException e) {
            System.out.println("substring out of range");
        }
        byte[] bytes = "hello".getBytes();
        System.out.println(bytes.length + " " + (bytes[1] & 0xff));
        System.out.println(new String(bytes, 0, 3));
        System.out.println("x".concat("y") + "tab\tnewline\\n" + "unicode \u0041\u0042");
        Object o = "object";
        System.out.println(o.toString() + o.equals("object") + o.hashCode());
    }
}
