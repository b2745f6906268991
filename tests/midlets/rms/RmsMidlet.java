import javax.microedition.midlet.MIDlet;
import javax.microedition.rms.RecordComparator;
import javax.microedition.rms.RecordEnumeration;
import javax.microedition.rms.RecordFilter;
import javax.microedition.rms.RecordStore;
import javax.microedition.rms.RecordStoreFullException;

/**
 * Keeps its data across runs. The counter in record 1 says which run this is: the first adds
 * the records, the second reads them back and churns a store, the third fills the file store,
 * the fourth finds its records intact and lets the filling go.
 */
public class RmsMidlet extends MIDlet {
    static final int BIG = 4096;

    protected void startApp() {
        try {
            run();
        } catch (Exception e) {
            System.out.println("failed: " + e);
        }
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    static byte[] big() {
        byte[] b = new byte[BIG];
        for (int i = 0; i < BIG; i++) {
            b[i] = (byte) (i * 7);
        }
        return b;
    }

    void run() throws Exception {
        String[] stores = RecordStore.listRecordStores();
        RecordStore rs = RecordStore.openRecordStore("counter", true);
        if (rs.getNumRecords() == 0) {
            System.out.println("stores before " + (stores == null ? "none" : "" + stores.length));
            rs.addRecord(new byte[] {1}, 0, 1);
            rs.addRecord(big(), 0, BIG);
            int gone = rs.addRecord("gone".getBytes(), 0, 4);
            rs.deleteRecord(gone);
            rs.addRecord("banana".getBytes(), 0, 6);
            rs.addRecord("apple".getBytes(), 0, 5);
            rs.addRecord("cherry".getBytes(), 0, 6);
            rs.addRecord("date".getBytes(), 0, 4);
            System.out.println("first run size " + rs.getSize());
            rs.closeRecordStore();
            return;
        }
        int run = rs.getRecord(1)[0];
        System.out.println("run " + (run + 1) + " version " + rs.getVersion() + " next " + rs.getNextRecordID()
                + " records " + rs.getNumRecords());
        if (run == 1) {
            byte[] b = rs.getRecord(2);
            boolean same = b.length == BIG;
            byte[] want = big();
            for (int i = 0; same && i < BIG; i++) {
                same = b[i] == want[i];
            }
            System.out.println("big record " + (same ? "intact" : "differs"));
            RecordEnumeration e = rs.enumerateRecords(new RecordFilter() {
                public boolean matches(byte[] r) {
                    return r.length >= 4 && r.length <= 6;
                }
            }, new RecordComparator() {
                public int compare(byte[] a, byte[] b) {
                    int c = new String(a).compareTo(new String(b));
                    return c < 0 ? PRECEDES : c > 0 ? FOLLOWS : EQUIVALENT;
                }
            }, false);
            StringBuffer order = new StringBuffer("sorted");
            while (e.hasNextElement()) {
                int id = e.nextRecordId();
                order.append(' ').append(id).append('=').append(new String(rs.getRecord(id)));
            }
            System.out.println(order);
            // Many whole-store rewrites in a row: the file store must keep up.
            RecordStore churn = RecordStore.openRecordStore("churn", true);
            int id = churn.addRecord(new byte[2000], 0, 2000);
            for (int i = 0; i < 400; i++) {
                churn.setRecord(id, new byte[2000 + i % 7], 0, 2000 + i % 7);
            }
            System.out.println("churned " + churn.getVersion());
            churn.closeRecordStore();
            RecordStore.deleteRecordStore("churn");
        } else if (run == 2) {
            rs.setRecord(1, new byte[] {3}, 0, 1);
            int n = 0;
            try {
                for (;; n++) {
                    RecordStore fill = RecordStore.openRecordStore("fill" + n, true);
                    try {
                        fill.addRecord(new byte[32000], 0, 32000);
                    } finally {
                        fill.closeRecordStore();
                    }
                }
            } catch (RecordStoreFullException full) {
                System.out.println("full after " + n + " stores");
            }
            System.out.println("size " + rs.getSize());
            rs.closeRecordStore();
            return;
        } else {
            System.out.println("counter " + run + " big " + rs.getRecordSize(2) + " last " + new String(rs.getRecord(7)));
            String[] all = RecordStore.listRecordStores();
            int filled = 0;
            for (int i = 0; i < all.length; i++) {
                if (all[i].startsWith("fill")) {
                    RecordStore.deleteRecordStore(all[i]);
                    filled++;
                }
            }
            System.out.println("let go of " + filled + " stores");
            rs.closeRecordStore();
            return;
        }
        rs.setRecord(1, new byte[] {(byte) (run + 1)}, 0, 1);
        System.out.println("size " + rs.getSize());
        rs.closeRecordStore();
    }
}
