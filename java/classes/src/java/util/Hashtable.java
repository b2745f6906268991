package java.util;

public class Hashtable {
    private Bucket[] table;
    private int count;
    private int threshold;

    // Tables grow when three quarters full.
    private static final int LOAD_PERCENT = 75;

    public Hashtable(int initialCapacity) {
        if (initialCapacity < 0) {
            throw new IllegalArgumentException();
        }
        if (initialCapacity == 0) {
            initialCapacity = 1;
        }
        table = new Bucket[initialCapacity];
        threshold = thresholdFor(initialCapacity);
    }

    public Hashtable() {
        this(11);
    }

    private static int thresholdFor(int capacity) {
        return (int) (((long) capacity * LOAD_PERCENT) / 100);
    }

    private static int indexFor(int hash, int length) {
        return (hash & 0x7FFFFFFF) % length;
    }

    public int size() {
        return count;
    }

    public boolean isEmpty() {
        return count == 0;
    }

    public synchronized Enumeration keys() {
        return new HashtableWalker(table, true);
    }

    public synchronized Enumeration elements() {
        return new HashtableWalker(table, false);
    }

    public synchronized boolean contains(Object value) {
        if (value == null) {
            throw new NullPointerException();
        }
        for (int i = 0; i < table.length; i++) {
            for (Bucket e = table[i]; e != null; e = e.next) {
                if (e.value.equals(value)) {
                    return true;
                }
            }
        }
        return false;
    }

    public synchronized boolean containsKey(Object key) {
        int hash = key.hashCode();
        for (Bucket e = table[indexFor(hash, table.length)]; e != null; e = e.next) {
            if (e.hash == hash && e.key.equals(key)) {
                return true;
            }
        }
        return false;
    }

    public synchronized Object get(Object key) {
        int hash = key.hashCode();
        for (Bucket e = table[indexFor(hash, table.length)]; e != null; e = e.next) {
            if (e.hash == hash && e.key.equals(key)) {
                return e.value;
            }
        }
        return null;
    }

    protected void rehash() {
        Bucket[] old = table;
        // An odd size spreads keys whose hashes share factors with a power of two.
        Bucket[] grown = new Bucket[old.length * 2 + 1];
        for (int i = 0; i < old.length; i++) {
            Bucket e = old[i];
            while (e != null) {
                Bucket following = e.next;
                int slot = indexFor(e.hash, grown.length);
                e.next = grown[slot];
                grown[slot] = e;
                e = following;
            }
        }
        table = grown;
        threshold = thresholdFor(grown.length);
    }

    public synchronized Object put(Object key, Object value) {
        if (value == null) {
            throw new NullPointerException();
        }
        int hash = key.hashCode();
        int index = indexFor(hash, table.length);
        for (Bucket e = table[index]; e != null; e = e.next) {
            if (e.hash == hash && e.key.equals(key)) {
                Object old = e.value;
                e.value = value;
                return old;
            }
        }
        if (count >= threshold) {
            rehash();
            index = indexFor(hash, table.length);
        }
        Bucket e = new Bucket(hash, key, value, table[index]);
        table[index] = e;
        count++;
        return null;
    }

    public synchronized Object remove(Object key) {
        int hash = key.hashCode();
        int index = indexFor(hash, table.length);
        Bucket prev = null;
        for (Bucket e = table[index]; e != null; prev = e, e = e.next) {
            if (e.hash == hash && e.key.equals(key)) {
                if (prev != null) {
                    prev.next = e.next;
                } else {
                    table[index] = e.next;
                }
                count--;
                Object old = e.value;
                e.value = null;
                return old;
            }
        }
        return null;
    }

    public synchronized void clear() {
        for (int i = 0; i < table.length; i++) {
            table[i] = null;
        }
        count = 0;
    }

    public synchronized String toString() {
        StringBuffer buf = new StringBuffer();
        buf.append('{');
        boolean first = true;
        for (int i = 0; i < table.length; i++) {
            for (Bucket e = table[i]; e != null; e = e.next) {
                if (!first) {
                    buf.append(", ");
                }
                first = false;
                buf.append(String.valueOf(e.key));
                buf.append('=');
                buf.append(String.valueOf(e.value));
            }
        }
        buf.append('}');
        return buf.toString();
    }
}

final class Bucket {
    final int hash;
    final Object key;
    Object value;
    Bucket next;

    Bucket(int hash, Object key, Object value, Bucket next) {
        this.hash = hash;
        this.key = key;
        this.value = value;
        this.next = next;
    }
}

final class HashtableWalker implements Enumeration {
    private final Bucket[] table;
    private final boolean keys;
    private int index;
    private Bucket entry;

    HashtableWalker(Bucket[] table, boolean keys) {
        this.table = table;
        this.keys = keys;
        this.index = table.length;
    }

    public boolean hasMoreElements() {
        while (entry == null && index > 0) {
            entry = table[--index];
        }
        return entry != null;
    }

    public Object nextElement() {
        if (!hasMoreElements()) {
            throw new NoSuchElementException();
        }
        Bucket e = entry;
        entry = e.next;
        return keys ? e.key : e.value;
    }
}
