package java.io;

public abstract class Reader {
    protected Object lock;

    protected Reader() {
        this.lock = this;
    }

    protected Reader(Object lock) {
        if (lock == null) {
            throw new NullPointerException();
        }
        this.lock = lock;
    }

    public int read() throws IOException {
        char[] cb = new char[1];
        if (read(cb, 0, 1) == -1) {
            return -1;
        }
        return cb[0];
    }

    public int read(char[] cbuf) throws IOException {
        return read(cbuf, 0, cbuf.length);
    }

    public abstract int read(char[] cbuf, int off, int len) throws IOException;

    public long skip(long n) throws IOException {
        if (n < 0) {
            throw new IllegalArgumentException();
        }
        synchronized (lock) {
            char[] scratch = new char[(int) Math.min(n, 256)];
            long done = 0;
            while (done < n) {
                int got = read(scratch, 0, (int) Math.min(n - done, scratch.length));
                if (got < 0) {
                    break;
                }
                done += got;
            }
            return done;
        }
    }

    public boolean ready() throws IOException {
        return false;
    }

    public boolean markSupported() {
        return false;
    }

    public void mark(int readAheadLimit) throws IOException {
        throw new IOException("no mark");
    }

    public void reset() throws IOException {
        throw new IOException("no reset");
    }

    public abstract void close() throws IOException;
}
