import java.util.Enumeration;
import java.util.Hashtable;
import java.util.Random;
import java.util.Vector;
import javax.microedition.rms.InvalidRecordIDException;
import javax.microedition.rms.RecordComparator;
import javax.microedition.rms.RecordEnumeration;
import javax.microedition.rms.RecordFilter;
import javax.microedition.rms.RecordStore;
import javax.microedition.rms.RecordStoreException;
import javax.microedition.rms.RecordStoreNotOpenException;

/**
 * Random record operations against a plain table kept here, compared after every step and
 * after closing and reopening the store. Prints "model ok" or the first difference.
 */
public class RmsModel {
    static final RecordFilter EVEN = new RecordFilter() {
        public boolean matches(byte[] r) {
            return r.length % 2 == 0;
        }
    };
    // by first byte, empty records first
    static final RecordComparator FIRST = new RecordComparator() {
        public int compare(byte[] a, byte[] b) {
            int x = a.length == 0 ? -1000 : a[0];
            int y = b.length == 0 ? -1000 : b[0];
            return x < y ? PRECEDES : x > y ? FOLLOWS : EQUIVALENT;
        }
    };

    static Hashtable model = new Hashtable();
    static int nextId = 1;
    static int version;
    static int step;

    static void fail(String what) {
        System.out.println("step " + step + ": " + what);
        throw new RuntimeException("model differs");
    }

    static String text(byte[] b) {
        if (b == null) {
            return "null";
        }
        StringBuffer s = new StringBuffer("[");
        for (int i = 0; i < b.length; i++) {
            s.append(b[i]).append(i + 1 < b.length ? "," : "");
        }
        return s.append(']').toString();
    }

    static boolean same(byte[] a, byte[] b) {
        if (a == null || b == null) {
            return a == b;
        }
        if (a.length != b.length) {
            return false;
        }
        for (int i = 0; i < a.length; i++) {
            if (a[i] != b[i]) {
                return false;
            }
        }
        return true;
    }

    /** The model's ids that pass the filter, in the comparator's order, ties by id. */
    static int[] expected(RecordFilter f, RecordComparator c) {
        Vector ids = new Vector();
        for (int id = 1; id < nextId; id++) {
            byte[] r = (byte[]) model.get(new Integer(id));
            if (r != null && (f == null || f.matches(r))) {
                ids.addElement(new Integer(id));
            }
        }
        int[] out = new int[ids.size()];
        for (int i = 0; i < out.length; i++) {
            out[i] = ((Integer) ids.elementAt(i)).intValue();
        }
        if (c != null) {
            // selection of the smallest, earliest id first among equals
            for (int i = 0; i < out.length; i++) {
                int best = i;
                for (int j = i + 1; j < out.length; j++) {
                    byte[] rb = (byte[]) model.get(new Integer(out[best]));
                    byte[] rj = (byte[]) model.get(new Integer(out[j]));
                    int cmp = c.compare(rj, rb);
                    if (cmp == RecordComparator.PRECEDES || (cmp == RecordComparator.EQUIVALENT && out[j] < out[best])) {
                        best = j;
                    }
                }
                int t = out[i];
                out[i] = out[best];
                out[best] = t;
            }
        }
        return out;
    }

    static void compareEnumeration(String label, RecordEnumeration e, int[] want) throws RecordStoreException {
        if (e.numRecords() != want.length) {
            fail(label + " has " + e.numRecords() + " records, want " + want.length);
        }
        e.reset();
        for (int i = 0; i < want.length; i++) {
            int id = e.nextRecordId();
            if (id != want[i]) {
                fail(label + " record " + i + " is " + id + ", want " + want[i]);
            }
        }
        if (e.hasNextElement()) {
            fail(label + " goes on past the end");
        }
        e.reset();
        for (int i = want.length - 1; i >= 0; i--) {
            byte[] r = e.previousRecord();
            if (!same(r, nullIfEmpty((byte[]) model.get(new Integer(want[i]))))) {
                fail(label + " backwards record " + i + " is " + text(r));
            }
        }
        if (e.hasPreviousElement()) {
            fail(label + " goes on before the start");
        }
    }

    static byte[] nullIfEmpty(byte[] b) {
        return b.length == 0 ? null : b;
    }

    static void compare(RecordStore rs, RecordEnumeration kept) throws RecordStoreException {
        if (rs.getNumRecords() != model.size()) {
            fail("count " + rs.getNumRecords() + ", want " + model.size());
        }
        if (rs.getNextRecordID() != nextId) {
            fail("next id " + rs.getNextRecordID() + ", want " + nextId);
        }
        if (rs.getVersion() != version) {
            fail("version " + rs.getVersion() + ", want " + version);
        }
        int size = 16;
        for (Enumeration k = model.keys(); k.hasMoreElements();) {
            Integer id = (Integer) k.nextElement();
            byte[] want = (byte[]) model.get(id);
            size += 8 + want.length;
            if (!same(rs.getRecord(id.intValue()), nullIfEmpty(want))) {
                fail("record " + id + " is " + text(rs.getRecord(id.intValue())) + ", want " + text(want));
            }
            if (rs.getRecordSize(id.intValue()) != want.length) {
                fail("record " + id + " size");
            }
        }
        if (rs.getSize() != size) {
            fail("store size " + rs.getSize() + ", want " + size);
        }
        compareEnumeration("plain", rs.enumerateRecords(null, null, false), expected(null, null));
        compareEnumeration("even by first byte", rs.enumerateRecords(EVEN, FIRST, false), expected(EVEN, FIRST));
        if (kept != null) {
            compareEnumeration("kept updated", kept, expected(null, FIRST));
        }
    }

    static int someId(Random r) {
        if (model.size() == 0 || r.nextInt() % 5 == 0) {
            return nextId + (r.nextInt() & 3);  // never given, or deleted
        }
        int at = (r.nextInt() & 0x7FFFFFFF) % model.size();
        Enumeration k = model.keys();
        for (int i = 0; i < at; i++) {
            k.nextElement();
        }
        return ((Integer) k.nextElement()).intValue();
    }

    static byte[] someBytes(Random r) {
        byte[] b = new byte[(r.nextInt() & 0x7FFFFFFF) % 24];
        for (int i = 0; i < b.length; i++) {
            b[i] = (byte) ((r.nextInt() & 0x7FFFFFFF) % 7);
        }
        return b;
    }

    public static void main(String[] args) throws Exception {
        try {
            run(args);
        } catch (RecordStoreException e) {
            System.out.println("step " + step + ": " + e.getClass().getName() + " " + e.getMessage());
        }
    }

    static void run(String[] args) throws Exception {
        Random r = new Random(20261226L);
        int steps = args.length > 0 ? Integer.parseInt(args[0]) : 300;
        if (args.length > 1) {
            replay(r, steps);
            return;
        }
        RecordStore rs = RecordStore.openRecordStore("model", true);
        RecordEnumeration kept = rs.enumerateRecords(null, FIRST, true);
        for (step = 1; step <= steps; step++) {
            int op = (r.nextInt() & 0x7FFFFFFF) % 10;
            if (op < 4) {
                byte[] b = someBytes(r);
                int id = rs.addRecord(b, 0, b.length);
                if (id != nextId) {
                    fail("added as " + id + ", want " + nextId);
                }
                model.put(new Integer(nextId++), b);
                version++;
            } else if (op < 6) {
                int id = someId(r);
                byte[] b = someBytes(r);
                boolean known = model.containsKey(new Integer(id));
                try {
                    rs.setRecord(id, b, 0, b.length);
                    if (!known) {
                        fail("set of unknown " + id + " went through");
                    }
                    model.put(new Integer(id), b);
                    version++;
                } catch (InvalidRecordIDException e) {
                    if (known) {
                        fail("set of " + id + " refused");
                    }
                }
            } else if (op < 8) {
                int id = someId(r);
                boolean known = model.containsKey(new Integer(id));
                try {
                    rs.deleteRecord(id);
                    if (!known) {
                        fail("delete of unknown " + id + " went through");
                    }
                    model.remove(new Integer(id));
                    version++;
                } catch (InvalidRecordIDException e) {
                    if (known) {
                        fail("delete of " + id + " refused");
                    }
                }
            } else if (op == 8) {
                // a part of a larger buffer
                byte[] b = someBytes(r);
                int from = b.length / 3;
                int id = rs.addRecord(b, from, b.length - from);
                byte[] part = new byte[b.length - from];
                System.arraycopy(b, from, part, 0, part.length);
                model.put(new Integer(id), part);
                nextId++;
                version++;
            } else {
                kept.destroy();
                rs.closeRecordStore();
                try {
                    rs.getNumRecords();
                    fail("a closed store answered");
                } catch (RecordStoreNotOpenException e) {
                    // as it should
                }
                rs = RecordStore.openRecordStore("model", false);
                kept = rs.enumerateRecords(null, FIRST, true);
            }
            compare(rs, kept);
        }
        kept.destroy();
        rs.closeRecordStore();
        rs = RecordStore.openRecordStore("model", false);
        compare(rs, null);
        rs.closeRecordStore();
        System.out.println("model ok");
    }

    /** The same steps on the model alone, then the kept store compared with it. */
    static void replay(Random r, int steps) throws Exception {
        for (step = 1; step <= steps; step++) {
            int op = (r.nextInt() & 0x7FFFFFFF) % 10;
            if (op < 4) {
                model.put(new Integer(nextId++), someBytes(r));
                version++;
            } else if (op < 6) {
                int id = someId(r);
                byte[] b = someBytes(r);
                if (model.containsKey(new Integer(id))) {
                    model.put(new Integer(id), b);
                    version++;
                }
            } else if (op < 8) {
                int id = someId(r);
                if (model.remove(new Integer(id)) != null) {
                    version++;
                }
            } else if (op == 8) {
                byte[] b = someBytes(r);
                int from = b.length / 3;
                byte[] part = new byte[b.length - from];
                System.arraycopy(b, from, part, 0, part.length);
                model.put(new Integer(nextId++), part);
                version++;
            }
        }
        RecordStore rs = RecordStore.openRecordStore("model", false);
        compare(rs, null);
        rs.closeRecordStore();
        System.out.println("kept store ok");
    }
}
