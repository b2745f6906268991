package javax.microedition.rms;

import com.sun.midp.io.j2me.storage.File;
import com.sun.midp.io.j2me.storage.MemRandomAccessStream;
import com.sun.midp.io.j2me.storage.RandomAccessStream;
import com.sun.midp.rms.StoreNames;
import java.io.ByteArrayOutputStream;
import java.io.DataOutputStream;
import java.io.IOException;
import java.util.Vector;

/**
 * A record store of the running suite. The records live in memory while the store is open;
 * every change writes the whole store as a new file under a temporary name and renames it over
 * the old one, so a failed write leaves the previous store as it was.
 */
public class RecordStore {
    private static final int NAME_MAX = 32;
    // version, next id, last modified
    private static final int HEADER_BYTES = 16;
    // id and length of each record
    private static final int RECORD_OVERHEAD = 8;

    private static final Vector openStores = new Vector();

    private final String name;
    private final String path;
    private final String tempPath;
    private int openCount;
    private int version;
    private int nextId = 1;
    private long lastModified;
    private int[] ids = new int[4];
    private byte[][] records = new byte[4][];
    private int count;
    private int imageSize = HEADER_BYTES;
    private final Vector listeners = new Vector();

    private RecordStore(String name, String path, String tempPath) {
        this.name = name;
        this.path = path;
        this.tempPath = tempPath;
    }

    // ---------------------------------------------------------------- the stores

    public static RecordStore openRecordStore(String recordStoreName, boolean createIfNecessary)
            throws RecordStoreException, RecordStoreFullException, RecordStoreNotFoundException {
        checkName(recordStoreName);
        synchronized (openStores) {
            RecordStore open = findOpen(recordStoreName);
            if (open != null) {
                open.openCount++;
                return open;
            }
            RecordStore s = new RecordStore(recordStoreName, pathOf(StoreNames.STORE_PREFIX, recordStoreName),
                    pathOf(StoreNames.TEMP_PREFIX, recordStoreName));
            if (!s.recover()) {
                if (!createIfNecessary) {
                    throw new RecordStoreNotFoundException(recordStoreName);
                }
                s.lastModified = System.currentTimeMillis();
                s.save();
            }
            s.openCount = 1;
            openStores.addElement(s);
            return s;
        }
    }

    public static void deleteRecordStore(String recordStoreName)
            throws RecordStoreException, RecordStoreNotFoundException {
        checkName(recordStoreName);
        synchronized (openStores) {
            if (findOpen(recordStoreName) != null) {
                throw new RecordStoreException("the record store is open");
            }
            String path = pathOf(StoreNames.STORE_PREFIX, recordStoreName);
            String temp = pathOf(StoreNames.TEMP_PREFIX, recordStoreName);
            boolean found = false;
            try {
                if (File.exists(temp)) {
                    File.delete(temp);
                    found = true;
                }
                if (File.exists(path)) {
                    File.delete(path);
                    found = true;
                }
            } catch (IOException e) {
                throw new RecordStoreException(e.getMessage());
            }
            if (!found) {
                throw new RecordStoreNotFoundException(recordStoreName);
            }
        }
    }

    /** The names of this suite's stores, or null when it has none. */
    public static String[] listRecordStores() {
        String root = File.getStorageRoot();
        if (root == null) {
            return null;
        }
        Vector names = new Vector();
        synchronized (openStores) {
            collect(root, StoreNames.STORE_PREFIX, names);
            // A store whose rename was cut short lives on in its new image.
            collect(root, StoreNames.TEMP_PREFIX, names);
        }
        if (names.size() == 0) {
            return null;
        }
        String[] out = new String[names.size()];
        names.copyInto(out);
        return out;
    }

    private static void collect(String root, String prefix, Vector names) {
        String start = root + prefix;
        for (String f = File.firstFileThatStartsWith(start); f != null; f = File.nextFileThatStartsWith(start)) {
            String n = StoreNames.unescape(f.substring(start.length()));
            if (n != null && n.length() > 0 && n.length() <= NAME_MAX && !names.contains(n)) {
                names.addElement(n);
            }
        }
    }

    private static void checkName(String recordStoreName) {
        if (recordStoreName == null || recordStoreName.length() == 0 || recordStoreName.length() > NAME_MAX) {
            throw new IllegalArgumentException("record store names have 1 to 32 characters");
        }
    }

    private static RecordStore findOpen(String recordStoreName) {
        for (int i = 0; i < openStores.size(); i++) {
            RecordStore s = (RecordStore) openStores.elementAt(i);
            if (s.name.equals(recordStoreName)) {
                return s;
            }
        }
        return null;
    }

    private static String pathOf(String prefix, String recordStoreName) throws RecordStoreException {
        String root = File.getStorageRoot();
        if (root == null) {
            throw new RecordStoreException("no suite is running");
        }
        String file = prefix + StoreNames.escape(recordStoreName);
        if (file.length() > StoreNames.FILE_NAME_MAX || root.length() + file.length() >= 256) {
            throw new RecordStoreException("the record store name is too long for the file store");
        }
        return root + file;
    }

    // ---------------------------------------------------------------- the store's file

    /** Reads the store, or its new image when the rename over it was cut short. */
    private boolean recover() throws RecordStoreException {
        try {
            if (File.exists(path)) {
                load(path);
                if (File.exists(tempPath)) {
                    File.delete(tempPath);
                }
                return true;
            }
            if (File.exists(tempPath)) {
                load(tempPath);
                File.rename(tempPath, path);
                return true;
            }
        } catch (IOException e) {
            throw new RecordStoreException(e.getMessage());
        }
        return false;
    }

    private void load(String file) throws IOException, RecordStoreException {
        RandomAccessStream in = new RandomAccessStream();
        byte[] b;
        in.connect(file, RandomAccessStream.READ);
        try {
            int size = in.getSizeOf();
            b = new byte[size];
            int done = 0;
            while (done < size) {
                int n = in.readBytes(b, done, size - done);
                if (n <= 0) {
                    throw new IOException("fread failed");
                }
                done += n;
            }
        } finally {
            in.disconnect();
        }
        if (b.length < HEADER_BYTES) {
            throw new RecordStoreException("the record store is damaged");
        }
        version = getInt(b, 0);
        nextId = getInt(b, 4);
        lastModified = ((long) getInt(b, 8) << 32) | (getInt(b, 12) & 0xFFFFFFFFL);
        int at = HEADER_BYTES;
        count = 0;
        int lastId = 0;
        while (at < b.length) {
            if (b.length - at < RECORD_OVERHEAD) {
                throw new RecordStoreException("the record store is damaged");
            }
            int id = getInt(b, at);
            int length = getInt(b, at + 4);
            at += RECORD_OVERHEAD;
            if (id <= lastId || id >= nextId || length < 0 || length > b.length - at) {
                throw new RecordStoreException("the record store is damaged");
            }
            byte[] r = new byte[length];
            System.arraycopy(b, at, r, 0, length);
            at += length;
            insert(count, id, r);
            lastId = id;
        }
        imageSize = b.length;
    }

    private static int getInt(byte[] b, int at) {
        return ((b[at] & 0xFF) << 24) | ((b[at + 1] & 0xFF) << 16) | ((b[at + 2] & 0xFF) << 8) | (b[at + 3] & 0xFF);
    }

    private void save() throws RecordStoreException {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream(imageSize);
        DataOutputStream out = new DataOutputStream(bytes);
        try {
            out.writeInt(version);
            out.writeInt(nextId);
            out.writeLong(lastModified);
            for (int i = 0; i < count; i++) {
                out.writeInt(ids[i]);
                out.writeInt(records[i].length);
                out.write(records[i], 0, records[i].length);
            }
            out.flush();
        } catch (IOException e) {
            throw new RecordStoreException(e.getMessage());
        }
        byte[] image = bytes.toByteArray();
        try {
            MemRandomAccessStream.writeAll(tempPath, image, 0, image.length);
            File.rename(tempPath, path);
        } catch (IOException e) {
            try {
                if (File.exists(tempPath) && File.exists(path)) {
                    File.delete(tempPath);
                }
            } catch (IOException ignored) {
                // the next open finds the old store and removes the image
            }
            if ("storage full".equals(e.getMessage())) {
                throw new RecordStoreFullException(e.getMessage());
            }
            throw new RecordStoreException(e.getMessage());
        }
        imageSize = image.length;
    }

    // ---------------------------------------------------------------- the records in memory

    private int indexOf(int recordId) {
        int lo = 0;
        int hi = count - 1;
        while (lo <= hi) {
            int mid = (lo + hi) >>> 1;
            if (ids[mid] < recordId) {
                lo = mid + 1;
            } else if (ids[mid] > recordId) {
                hi = mid - 1;
            } else {
                return mid;
            }
        }
        return -1;
    }

    private void insert(int at, int id, byte[] r) {
        if (count == ids.length) {
            int[] ni = new int[count * 2];
            byte[][] nr = new byte[count * 2][];
            System.arraycopy(ids, 0, ni, 0, count);
            System.arraycopy(records, 0, nr, 0, count);
            ids = ni;
            records = nr;
        }
        System.arraycopy(ids, at, ids, at + 1, count - at);
        System.arraycopy(records, at, records, at + 1, count - at);
        ids[at] = id;
        records[at] = r;
        count++;
    }

    private void remove(int at) {
        count--;
        System.arraycopy(ids, at + 1, ids, at, count - at);
        System.arraycopy(records, at + 1, records, at, count - at);
        records[count] = null;
    }

    private void checkOpen() throws RecordStoreNotOpenException {
        if (openCount <= 0) {
            throw new RecordStoreNotOpenException(name);
        }
    }

    private int existing(int recordId) throws InvalidRecordIDException {
        int at = indexOf(recordId);
        if (at < 0) {
            throw new InvalidRecordIDException(Integer.toString(recordId));
        }
        return at;
    }

    private static byte[] copyOf(byte[] data, int offset, int numBytes) {
        if (numBytes < 0) {
            throw new ArrayIndexOutOfBoundsException(numBytes);
        }
        if (data == null) {
            if (numBytes > 0) {
                throw new NullPointerException();
            }
            return new byte[0];
        }
        byte[] r = new byte[numBytes];
        System.arraycopy(data, offset, r, 0, numBytes);
        return r;
    }

    // ---------------------------------------------------------------- the API

    public void closeRecordStore() throws RecordStoreNotOpenException, RecordStoreException {
        synchronized (openStores) {
            checkOpen();
            if (--openCount == 0) {
                openStores.removeElement(this);
                listeners.removeAllElements();
            }
        }
    }

    public String getName() throws RecordStoreNotOpenException {
        checkOpen();
        return name;
    }

    public synchronized int getVersion() throws RecordStoreNotOpenException {
        checkOpen();
        return version;
    }

    public synchronized int getNumRecords() throws RecordStoreNotOpenException {
        checkOpen();
        return count;
    }

    public synchronized int getSize() throws RecordStoreNotOpenException {
        checkOpen();
        return imageSize;
    }

    public synchronized int getSizeAvailable() throws RecordStoreNotOpenException {
        checkOpen();
        // A change needs room for the whole new image beside the old one.
        int free = File.getBytesAvailableForFiles() - imageSize - RECORD_OVERHEAD;
        return free > 0 ? free : 0;
    }

    public synchronized long getLastModified() throws RecordStoreNotOpenException {
        checkOpen();
        return lastModified;
    }

    public void addRecordListener(RecordListener listener) {
        synchronized (listeners) {
            if (listener != null && !listeners.contains(listener)) {
                listeners.addElement(listener);
            }
        }
    }

    public void removeRecordListener(RecordListener listener) {
        synchronized (listeners) {
            listeners.removeElement(listener);
        }
    }

    public synchronized int getNextRecordID() throws RecordStoreNotOpenException, RecordStoreException {
        checkOpen();
        return nextId;
    }

    public int addRecord(byte[] data, int offset, int numBytes)
            throws RecordStoreNotOpenException, RecordStoreException, RecordStoreFullException {
        int id;
        synchronized (this) {
            checkOpen();
            byte[] r = copyOf(data, offset, numBytes);
            id = nextId;
            long was = lastModified;
            insert(count, id, r);
            nextId++;
            version++;
            lastModified = System.currentTimeMillis();
            try {
                save();
            } catch (RecordStoreException e) {
                remove(count - 1);
                nextId--;
                version--;
                lastModified = was;
                throw e;
            }
        }
        tell(0, id);
        return id;
    }

    public void deleteRecord(int recordId)
            throws RecordStoreNotOpenException, InvalidRecordIDException, RecordStoreException {
        synchronized (this) {
            checkOpen();
            int at = existing(recordId);
            byte[] r = records[at];
            long was = lastModified;
            remove(at);
            version++;
            lastModified = System.currentTimeMillis();
            try {
                save();
            } catch (RecordStoreException e) {
                insert(at, recordId, r);
                version--;
                lastModified = was;
                throw e;
            }
        }
        tell(2, recordId);
    }

    public synchronized int getRecordSize(int recordId)
            throws RecordStoreNotOpenException, InvalidRecordIDException, RecordStoreException {
        checkOpen();
        return records[existing(recordId)].length;
    }

    public synchronized int getRecord(int recordId, byte[] buffer, int offset)
            throws RecordStoreNotOpenException, InvalidRecordIDException, RecordStoreException {
        checkOpen();
        byte[] r = records[existing(recordId)];
        System.arraycopy(r, 0, buffer, offset, r.length);
        return r.length;
    }

    public synchronized byte[] getRecord(int recordId)
            throws RecordStoreNotOpenException, InvalidRecordIDException, RecordStoreException {
        checkOpen();
        byte[] r = records[existing(recordId)];
        if (r.length == 0) {
            return null;
        }
        byte[] out = new byte[r.length];
        System.arraycopy(r, 0, out, 0, r.length);
        return out;
    }

    public void setRecord(int recordId, byte[] newData, int offset, int numBytes)
            throws RecordStoreNotOpenException, InvalidRecordIDException, RecordStoreException,
            RecordStoreFullException {
        synchronized (this) {
            checkOpen();
            int at = existing(recordId);
            byte[] r = copyOf(newData, offset, numBytes);
            byte[] old = records[at];
            long was = lastModified;
            records[at] = r;
            version++;
            lastModified = System.currentTimeMillis();
            try {
                save();
            } catch (RecordStoreException e) {
                records[at] = old;
                version--;
                lastModified = was;
                throw e;
            }
        }
        tell(1, recordId);
    }

    public RecordEnumeration enumerateRecords(RecordFilter filter, RecordComparator comparator, boolean keepUpdated)
            throws RecordStoreNotOpenException {
        checkOpen();
        return new RecordEnumerationImpl(this, filter, comparator, keepUpdated);
    }

    // ---------------------------------------------------------------- for the enumerations

    /** The ids of the open store's records in id order, with their data when asked. */
    synchronized int snapshot(int[][] idsOut, byte[][][] recordsOut) throws RecordStoreNotOpenException {
        checkOpen();
        int[] i = new int[count];
        System.arraycopy(ids, 0, i, 0, count);
        idsOut[0] = i;
        if (recordsOut != null) {
            byte[][] r = new byte[count][];
            System.arraycopy(records, 0, r, 0, count);
            recordsOut[0] = r;
        }
        return count;
    }

    private void tell(int what, int recordId) {
        RecordListener[] now;
        synchronized (listeners) {
            now = new RecordListener[listeners.size()];
            listeners.copyInto(now);
        }
        for (int i = 0; i < now.length; i++) {
            if (what == 0) {
                now[i].recordAdded(this, recordId);
            } else if (what == 1) {
                now[i].recordChanged(this, recordId);
            } else {
                now[i].recordDeleted(this, recordId);
            }
        }
    }
}
