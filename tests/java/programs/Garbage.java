// Allocates many times the heap it runs in; only a bounded set stays alive at any time.
import java.util.Vector;
import java.util.Hashtable;

public class Garbage {
    static class Node {
        Node next;
        int[] payload;
        String label;
        Node(Node next, int n) {
            this.next = next;
            payload = new int[n];
            for (int i = 0; i < n; i++) payload[i] = i ^ n;
            label = "node" + n;
        }
    }

    public static void main(String[] args) {
        long total = 0;
        Node keep = null;
        for (int round = 0; round < 400; round++) {
            Node list = null;
            for (int i = 0; i < 60; i++) list = new Node(list, i % 50);
            int len = 0;
            for (Node p = list; p != null; p = p.next) {
                len++;
                total += p.payload.length + p.label.length();
            }
            if (round % 50 == 0) {
                keep = new Node(keep, round % 7);
                System.out.println("round " + round + " len " + len);
            }
        }
        int kept = 0;
        for (Node p = keep; p != null; p = p.next) kept++;
        System.out.println("total " + total + " kept " + kept);

        Vector v = new Vector();
        for (int i = 0; i < 20000; i++) {
            v.addElement(new Integer(i));
            if (v.size() > 100) v.removeElementAt(0);
        }
        System.out.println("vector " + v.size() + " first " + v.elementAt(0) + " last " + v.lastElement());

        Hashtable h = new Hashtable();
        for (int i = 0; i < 5000; i++) {
            h.put("k" + (i % 300), "v" + i);
        }
        System.out.println("hashtable " + h.size() + " " + h.get("k7"));

        String s = "";
        for (int i = 0; i < 300; i++) {
            s = s + i;
            if (s.length() > 200) s = s.substring(100);
        }
        System.out.println("string " + s.length());
        byte[][] blocks = new byte[8][];
        for (int i = 0; i < 3000; i++) blocks[i % 8] = new byte[1000 + i % 500];
        System.out.println("blocks " + blocks[3].length);
        Runtime rt = Runtime.getRuntime();
        rt.gc();
        System.out.println("memory sane " + (rt.freeMemory() > 0 && rt.freeMemory() <= rt.totalMemory()));
    }
}
