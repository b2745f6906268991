// Hashtable and StringBuffer churn: keys built, stored, looked up and removed.
import java.util.Hashtable;

public class HashChurn {
    public static void main(String[] args) {
        long total = 0;
        for (int round = 0; round < 60; round++) {
            Hashtable h = new Hashtable();
            for (int i = 0; i < 2000; i++) {
                StringBuffer sb = new StringBuffer("k");
                sb.append(i).append('-').append(round);
                h.put(sb.toString(), new Integer(i));
            }
            for (int i = 0; i < 2000; i += 3) {
                Object v = h.get("k" + i + "-" + round);
                if (v != null) total += ((Integer) v).intValue();
            }
            for (int i = 0; i < 2000; i += 2) h.remove("k" + i + "-" + round);
            total += h.size();
        }
        System.out.println("total " + total);
    }
}
