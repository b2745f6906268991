package javax.microedition.rms;

/**
 * The records of a store that pass the filter, in the comparator's order (id order without
 * one). Before the first step the enumeration stands before the first record for nextRecord
 * and after the last for previousRecord.
 */
class RecordEnumerationImpl implements RecordEnumeration, RecordListener {
    private RecordStore store;
    private final RecordFilter filter;
    private final RecordComparator comparator;
    private boolean kept;
    private int[] order = new int[0];
    // the current record's place, -1 when none
    private int index = -1;

    RecordEnumerationImpl(RecordStore store, RecordFilter filter, RecordComparator comparator, boolean keepUpdated) {
        this.store = store;
        this.filter = filter;
        this.comparator = comparator;
        rebuild();
        keepUpdated(keepUpdated);
    }

    private void alive() {
        if (store == null) {
            throw new IllegalStateException("the enumeration is destroyed");
        }
    }

    public synchronized int numRecords() {
        alive();
        return order.length;
    }

    public synchronized int nextRecordId() throws InvalidRecordIDException {
        alive();
        int next = index < 0 ? 0 : index + 1;
        if (next >= order.length) {
            throw new InvalidRecordIDException("no next record");
        }
        index = next;
        return order[index];
    }

    public synchronized int previousRecordId() throws InvalidRecordIDException {
        alive();
        int previous = index < 0 ? order.length - 1 : index - 1;
        if (previous < 0) {
            throw new InvalidRecordIDException("no previous record");
        }
        index = previous;
        return order[index];
    }

    public byte[] nextRecord() throws InvalidRecordIDException, RecordStoreNotOpenException, RecordStoreException {
        int id = nextRecordId();
        return store.getRecord(id);
    }

    public byte[] previousRecord() throws InvalidRecordIDException, RecordStoreNotOpenException,
            RecordStoreException {
        int id = previousRecordId();
        return store.getRecord(id);
    }

    public synchronized boolean hasNextElement() {
        alive();
        return index < 0 ? order.length > 0 : index + 1 < order.length;
    }

    public synchronized boolean hasPreviousElement() {
        alive();
        return index < 0 ? order.length > 0 : index > 0;
    }

    public synchronized void reset() {
        alive();
        index = -1;
    }

    public synchronized void rebuild() {
        alive();
        int current = index >= 0 && index < order.length ? order[index] : 0;
        int[][] ids = new int[1][];
        byte[][][] records = new byte[1][][];
        int n;
        try {
            n = store.snapshot(ids, records);
        } catch (RecordStoreNotOpenException e) {
            order = new int[0];
            index = -1;
            return;
        }
        int[] chosen = new int[n];
        byte[][] data = new byte[n][];
        int k = 0;
        for (int i = 0; i < n; i++) {
            byte[] r = copy(records[0][i]);
            if (filter == null || filter.matches(r)) {
                chosen[k] = ids[0][i];
                data[k] = r;
                k++;
            }
        }
        if (comparator != null) {
            sort(chosen, data, k);
        }
        order = new int[k];
        System.arraycopy(chosen, 0, order, 0, k);
        index = -1;
        for (int i = 0; current != 0 && i < k; i++) {
            if (order[i] == current) {
                index = i;
            }
        }
    }

    private static byte[] copy(byte[] r) {
        byte[] c = new byte[r.length];
        System.arraycopy(r, 0, c, 0, r.length);
        return c;
    }

    // A stable insertion sort: equivalent records keep their id order.
    private void sort(int[] ids, byte[][] data, int n) {
        for (int i = 1; i < n; i++) {
            int id = ids[i];
            byte[] r = data[i];
            int j = i - 1;
            while (j >= 0 && comparator.compare(data[j], r) == RecordComparator.FOLLOWS) {
                ids[j + 1] = ids[j];
                data[j + 1] = data[j];
                j--;
            }
            ids[j + 1] = id;
            data[j + 1] = r;
        }
    }

    public synchronized void keepUpdated(boolean keepUpdated) {
        alive();
        if (keepUpdated == kept) {
            return;
        }
        kept = keepUpdated;
        if (keepUpdated) {
            store.addRecordListener(this);
            rebuild();
        } else {
            store.removeRecordListener(this);
        }
    }

    public synchronized boolean isKeptUpdated() {
        alive();
        return kept;
    }

    public synchronized void destroy() {
        alive();
        if (kept) {
            store.removeRecordListener(this);
        }
        store = null;
        order = new int[0];
    }

    public void recordAdded(RecordStore recordStore, int recordId) {
        rebuild();
    }

    public void recordChanged(RecordStore recordStore, int recordId) {
        rebuild();
    }

    public void recordDeleted(RecordStore recordStore, int recordId) {
        rebuild();
    }
}
