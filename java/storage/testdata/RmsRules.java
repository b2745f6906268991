import javax.microedition.rms.RecordListener;
import javax.microedition.rms.RecordStore;
import javax.microedition.rms.RecordStoreException;

/** The record store's rules a MIDlet relies on, one printed line per case. */
public class RmsRules {
    interface Case {
        String run() throws Exception;
    }

    static void check(String label, Case c) {
        String out;
        try {
            out = c.run();
        } catch (Exception e) {
            String m = e.getMessage();
            out = e.getClass().getName() + (m != null && !(e instanceof RecordStoreException && m.length() > 40) ? " " + m : "");
        }
        System.out.println(label + ": " + out);
    }

    static String repeat(char c, int n) {
        StringBuffer b = new StringBuffer();
        for (int i = 0; i < n; i++) {
            b.append(c);
        }
        return b.toString();
    }

    static final String[] NAMES = {"a/b", "..", "a#b", "caf\u00e9", "\u0416\u0416", repeat('n', 32), "a b", "a_20b", "a-0020b"};

    public static void main(String[] args) {
        check("open counts", new Case() {
            public String run() throws Exception {
                RecordStore a = RecordStore.openRecordStore("counted", true);
                RecordStore b = RecordStore.openRecordStore("counted", false);
                a.closeRecordStore();
                String still = a.getName();
                b.closeRecordStore();
                try {
                    a.getName();
                    return "still open after two closes";
                } catch (RecordStoreException e) {
                    return (a == b) + " " + still + " then " + e.getClass().getName();
                }
            }
        });
        check("missing without create", new Case() {
            public String run() throws Exception {
                RecordStore.openRecordStore("absent", false);
                return "opened";
            }
        });
        check("delete an open store", new Case() {
            public String run() throws Exception {
                RecordStore s = RecordStore.openRecordStore("busy", true);
                try {
                    RecordStore.deleteRecordStore("busy");
                    return "deleted";
                } finally {
                    s.closeRecordStore();
                }
            }
        });
        check("delete a closed store", new Case() {
            public String run() throws Exception {
                RecordStore.deleteRecordStore("busy");
                RecordStore.deleteRecordStore("busy");
                return "deleted twice";
            }
        });
        check("names of 0 and 33 characters", new Case() {
            public String run() throws Exception {
                String out = "";
                String[] bad = {"", repeat('x', 33), null};
                for (int i = 0; i < bad.length; i++) {
                    try {
                        RecordStore.openRecordStore(bad[i], true);
                        out += " opened";
                    } catch (IllegalArgumentException e) {
                        out += " refused";
                    }
                }
                return out.trim();
            }
        });
        check("names", new Case() {
            public String run() throws Exception {
                for (int i = 0; i < NAMES.length; i++) {
                    RecordStore s = RecordStore.openRecordStore(NAMES[i], true);
                    byte[] b = NAMES[i].getBytes("UTF-8");
                    s.addRecord(b, 0, b.length);
                    s.closeRecordStore();
                }
                String out = "";
                for (int i = 0; i < NAMES.length; i++) {
                    RecordStore s = RecordStore.openRecordStore(NAMES[i], false);
                    String back = new String(s.getRecord(1), "UTF-8");
                    out += back.equals(NAMES[i]) && s.getNumRecords() == 1 ? "." : "!";
                    s.closeRecordStore();
                }
                return out;
            }
        });
        check("a name too long for a file name", new Case() {
            public String run() throws Exception {
                RecordStore.openRecordStore(repeat('\u0416', 32), true);
                return "opened";
            }
        });
        check("listed", new Case() {
            public String run() throws Exception {
                String[] all = RecordStore.listRecordStores();
                int found = 0;
                for (int i = 0; i < NAMES.length; i++) {
                    for (int j = 0; j < all.length; j++) {
                        if (all[j].equals(NAMES[i])) {
                            found++;
                        }
                    }
                }
                return all.length + " stores, " + found + " of the names";
            }
        });
        check("records", new Case() {
            public String run() throws Exception {
                RecordStore s = RecordStore.openRecordStore("records", true);
                int empty = s.addRecord(null, 0, 0);
                int three = s.addRecord(new byte[] {7, 8, 9}, 0, 3);
                byte[] into = new byte[5];
                int n = s.getRecord(three, into, 2);
                String small;
                try {
                    s.getRecord(three, new byte[2], 0);
                    small = "copied";
                } catch (ArrayIndexOutOfBoundsException e) {
                    small = "too small";
                }
                String nul;
                try {
                    s.addRecord(null, 0, 1);
                    nul = "added";
                } catch (NullPointerException e) {
                    nul = "null refused";
                }
                String gone;
                s.deleteRecord(empty);
                try {
                    s.getRecord(empty);
                    gone = "still there";
                } catch (RecordStoreException e) {
                    gone = e.getClass().getName();
                }
                String out = (s.getRecord(three) != null) + " " + n + " " + into[2] + into[3] + into[4] + " " + small
                        + " " + nul + " " + gone + " next " + s.getNextRecordID();
                s.closeRecordStore();
                return out;
            }
        });
        check("listeners", new Case() {
            public String run() throws Exception {
                final StringBuffer heard = new StringBuffer();
                RecordListener l = new RecordListener() {
                    public void recordAdded(RecordStore s, int id) {
                        heard.append(" added ").append(id);
                    }

                    public void recordChanged(RecordStore s, int id) {
                        heard.append(" changed ").append(id);
                    }

                    public void recordDeleted(RecordStore s, int id) {
                        heard.append(" deleted ").append(id);
                    }
                };
                RecordStore s = RecordStore.openRecordStore("heard", true);
                s.addRecordListener(l);
                s.addRecordListener(l);
                int id = s.addRecord(new byte[1], 0, 1);
                s.setRecord(id, new byte[2], 0, 2);
                s.deleteRecord(id);
                s.removeRecordListener(l);
                s.addRecord(new byte[1], 0, 1);
                s.closeRecordStore();
                return heard.toString().trim();
            }
        });
        check("empty enumeration", new Case() {
            public String run() throws Exception {
                RecordStore s = RecordStore.openRecordStore("empty", true);
                javax.microedition.rms.RecordEnumeration e = s.enumerateRecords(null, null, false);
                String out = e.numRecords() + " " + e.hasNextElement() + " " + e.hasPreviousElement();
                e.destroy();
                try {
                    e.numRecords();
                } catch (IllegalStateException x) {
                    out += " destroyed";
                }
                s.closeRecordStore();
                return out;
            }
        });
        check("damaged", new Case() {
            public String run() throws Exception {
                RecordStore.openRecordStore("damaged", false);
                return "opened";
            }
        });
        check("new image of a cut rename", new Case() {
            public String run() throws Exception {
                RecordStore s = RecordStore.openRecordStore("recovered", false);
                String out = s.getNumRecords() + " " + s.getVersion() + " " + s.getNextRecordID() + " " + s.getRecord(2)[0];
                s.closeRecordStore();
                return out;
            }
        });
    }
}
