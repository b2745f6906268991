import java.util.Enumeration;
import java.util.Hashtable;
import java.util.NoSuchElementException;
import java.util.Stack;
import java.util.Vector;

// Vector growth and editing, Stack, Hashtable with rehashing; enumerations of each.
public class VectorStackHashtable {
    public static void main(String[] args) {
        int[][] growth = { { 2, 0 }, { 3, 2 }, { 0, 0 }, { 1, 5 } };
        for (int g = 0; g < growth.length; g++) {
            Vector v = new Vector(growth[g][0], growth[g][1]);
            StringBuffer caps = new StringBuffer("capacities " + growth[g][0] + "/" + growth[g][1] + ":");
            int cap = -1;
            for (int i = 0; i < 40; i++) {
                v.addElement(new Integer(i));
                if (v.capacity() != cap) {
                    cap = v.capacity();
                    caps.append(' ').append(cap);
                }
            }
            System.out.println(caps);
        }
        Vector d = new Vector();
        System.out.println("default " + d.capacity() + " " + d.size() + " " + d.isEmpty() + " " + d);
        d.ensureCapacity(11);
        System.out.println("ensure 11 -> " + d.capacity());

        Vector v = new Vector();
        String[] words = { "b", "a", "c", "a", null, "d" };
        for (int i = 0; i < words.length; i++) {
            v.addElement(words[i]);
        }
        System.out.println(v + " size " + v.size());
        System.out.println("indexOf a " + v.indexOf("a") + " " + v.indexOf("a", 2) + " " + v.indexOf("a", 4) + " null "
            + v.indexOf(null) + " last a " + v.lastIndexOf("a") + " " + v.lastIndexOf("a", 2) + " " + v.lastIndexOf("x")
            + " contains " + v.contains("c") + " " + v.contains("z") + " " + v.contains(null));
        v.insertElementAt("first", 0);
        v.insertElementAt("end", v.size());
        v.insertElementAt("mid", 3);
        System.out.println(v);
        v.removeElementAt(0);
        System.out.println(v.removeElement("a") + " " + v.removeElement("zz") + " " + v);
        v.setElementAt("B", 0);
        System.out.println(v.firstElement() + " " + v.lastElement() + " " + v.elementAt(2) + " " + v);
        v.setSize(3);
        System.out.println(v + " " + v.size());
        v.setSize(5);
        System.out.println(v + " " + v.size());
        Object[] copy = new Object[7];
        v.copyInto(copy);
        StringBuffer cs = new StringBuffer();
        for (int i = 0; i < copy.length; i++) {
            cs.append(copy[i]).append(';');
        }
        System.out.println(cs);
        v.trimToSize();
        System.out.println("trimmed " + v.capacity());
        Enumeration en = v.elements();
        StringBuffer es = new StringBuffer("elements:");
        while (en.hasMoreElements()) {
            es.append(' ').append(en.nextElement());
        }
        System.out.println(es + " then " + thrown(en));
        v.removeAllElements();
        System.out.println(v + " " + v.size() + " " + v.isEmpty() + " " + v.elements().hasMoreElements());
        System.out.println(fails(v, 0) + " " + fails(v, 1) + " " + fails(v, 2) + " " + fails(v, 3) + " " + fails(v, 4)
            + " " + fails(v, 5));

        Stack s = new Stack();
        System.out.println("empty " + s.empty() + " " + s.search("x"));
        for (int i = 1; i <= 5; i++) {
            s.push("s" + i);
        }
        s.push("s2");
        System.out.println(s + " peek " + s.peek() + " search s2 " + s.search("s2") + " s1 " + s.search("s1")
            + " none " + s.search("s9"));
        System.out.println(s.pop() + " " + s.pop() + " " + s + " " + s.size());
        while (!s.empty()) {
            s.pop();
        }
        try {
            s.pop();
        } catch (RuntimeException e) {
            System.out.println("pop " + e.getClass().getName());
        }
        try {
            s.peek();
        } catch (RuntimeException e) {
            System.out.println("peek " + e.getClass().getName());
        }

        Hashtable h = new Hashtable();
        System.out.println("new " + h.size() + " " + h.isEmpty() + " " + h + " " + h.keys().hasMoreElements());
        System.out.println(h.put("one", new Integer(1)) + " " + h.put("two", new Integer(2)) + " "
            + h.put("one", new Integer(11)) + " " + h.size());
        System.out.println(h.get("one") + " " + h.get("two") + " " + h.get("three") + " " + h.containsKey("two")
            + " " + h.containsKey("zz") + " " + h.contains(new Integer(2)) + " " + h.contains(new Integer(1)));
        System.out.println(h.remove("two") + " " + h.remove("two") + " " + h.size() + " " + h);
        System.out.println("null key " + thrownPut(h, null, "v") + ", null value " + thrownPut(h, "k", null));
        // Many entries force rehashing; every one must still be found.
        Hashtable big = new Hashtable(3);
        for (int i = 0; i < 2000; i++) {
            big.put(new Integer(i * 7919), "v" + i);
        }
        int found = 0;
        for (int i = 0; i < 2000; i++) {
            if (("v" + i).equals(big.get(new Integer(i * 7919)))) {
                found++;
            }
        }
        for (int i = 0; i < 2000; i += 2) {
            big.remove(new Integer(i * 7919));
        }
        System.out.println("big " + found + " " + big.size() + " " + big.get(new Integer(7919)) + " "
            + big.get(new Integer(0)));
        Hashtable words2 = new Hashtable();
        String text = "the quick brown fox jumps over the lazy dog the end";
        int start = 0;
        while (start < text.length()) {
            int sp = text.indexOf(' ', start);
            if (sp < 0) {
                sp = text.length();
            }
            String w = text.substring(start, sp);
            Integer n = (Integer) words2.get(w);
            words2.put(w, new Integer(n == null ? 1 : n.intValue() + 1));
            start = sp + 1;
        }
        String[] keys = sorted(words2.keys());
        StringBuffer ks = new StringBuffer();
        for (int i = 0; i < keys.length; i++) {
            ks.append(keys[i]).append('=').append(words2.get(keys[i])).append(' ');
        }
        System.out.println(ks + "(" + words2.size() + ")");
        int sum = 0;
        int count = 0;
        for (Enumeration e = words2.elements(); e.hasMoreElements();) {
            sum += ((Integer) e.nextElement()).intValue();
            count++;
        }
        Enumeration ke = words2.keys();
        while (ke.hasMoreElements()) {
            ke.nextElement();
        }
        System.out.println("values " + count + " sum " + sum + " then " + thrown(ke));
        words2.clear();
        System.out.println("cleared " + words2.size() + " " + words2.get("the") + " " + words2);
    }

    static String thrown(Enumeration e) {
        try {
            e.nextElement();
            return "no exception";
        } catch (NoSuchElementException x) {
            return "NoSuchElementException";
        }
    }

    static String thrownPut(Hashtable h, Object k, Object v) {
        try {
            h.put(k, v);
            return "no exception";
        } catch (NullPointerException x) {
            return "NullPointerException";
        }
    }

    // The vector is empty: each access must fail with its own exception.
    static String fails(Vector v, int what) {
        try {
            switch (what) {
                case 0: v.elementAt(0); break;
                case 1: v.firstElement(); break;
                case 2: v.lastElement(); break;
                case 3: v.removeElementAt(0); break;
                case 4: v.insertElementAt("x", 1); break;
                default: v.setElementAt("x", 0); break;
            }
            return "no exception";
        } catch (RuntimeException e) {
            return e.getClass().getName();
        }
    }

    static String[] sorted(Enumeration e) {
        Vector v = new Vector();
        while (e.hasMoreElements()) {
            String k = (String) e.nextElement();
            int i = 0;
            while (i < v.size() && ((String) v.elementAt(i)).compareTo(k) < 0) {
                i++;
            }
            v.insertElementAt(k, i);
        }
        String[] out = new String[v.size()];
        v.copyInto(out);
        return out;
    }
}
