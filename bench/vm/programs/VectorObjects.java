// A vector of objects: adds, lookups, virtual calls and removals.
import java.util.Vector;

public class VectorObjects {
    static class Item {
        int key;
        Item(int k) { key = k; }
        int weight() { return key % 17; }
    }

    static class Heavy extends Item {
        Heavy(int k) { super(k); }
        int weight() { return key % 31 + 1; }
    }

    public static void main(String[] args) {
        long sum = 0;
        for (int round = 0; round < 300; round++) {
            Vector v = new Vector();
            for (int i = 0; i < 5000; i++) v.addElement(i % 3 == 0 ? new Heavy(i) : new Item(i));
            for (int i = 0; i < v.size(); i++) sum += ((Item) v.elementAt(i)).weight();
            while (v.size() > 4000) v.removeElementAt(v.size() - 1);
            sum += v.indexOf(v.elementAt(3999));
        }
        System.out.println("sum " + sum);
    }
}
