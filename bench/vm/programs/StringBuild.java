// String building: appends, conversions and substrings.
public class StringBuild {
    public static void main(String[] args) {
        long total = 0;
        for (int round = 0; round < 20000; round++) {
            StringBuffer sb = new StringBuffer();
            for (int i = 0; i < 100; i++) {
                sb.append(i).append(',');
                if (i % 10 == 0) sb.append("ten");
            }
            String s = sb.toString();
            total += s.length() + s.indexOf("ten", 50) + s.substring(10, 20).hashCode();
        }
        System.out.println("total " + total);
    }
}
