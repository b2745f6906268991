package java.io;

public class PrintStream extends OutputStream {
    private boolean failed;
    private OutputStream out;
    private OutputStreamWriter encoder;
    private boolean closed;

    public PrintStream(OutputStream out) {
        if (out == null) {
            throw new NullPointerException();
        }
        this.out = out;
        this.encoder = new OutputStreamWriter(this);
    }

    private void checkOpen() throws IOException {
        if (out == null) {
            throw new IOException("closed");
        }
    }

    public void flush() {
        synchronized (this) {
            try {
                checkOpen();
                out.flush();
            } catch (IOException x) {
                failed = true;
            }
        }
    }

    public void close() {
        synchronized (this) {
            if (!closed) {
                closed = true;
                try {
                    if (out != null) {
                        out.close();
                    }
                } catch (IOException x) {
                    failed = true;
                }
                out = null;
                encoder = null;
            }
        }
    }

    public boolean checkError() {
        if (out != null) {
            flush();
        }
        return failed;
    }

    protected void setError() {
        failed = true;
    }

    public void write(int b) {
        try {
            synchronized (this) {
                checkOpen();
                out.write(b);
            }
        } catch (IOException x) {
            failed = true;
        }
    }

    public void write(byte[] buf, int off, int len) {
        try {
            synchronized (this) {
                checkOpen();
                out.write(buf, off, len);
            }
        } catch (IOException x) {
            failed = true;
        }
    }

    // encoder encodes through this stream's own write(int).
    private void write(String s) {
        try {
            synchronized (this) {
                checkOpen();
                encoder.write(s);
                encoder.flush();
            }
        } catch (IOException x) {
            failed = true;
        }
    }

    private void newLine() {
        write("\n");
    }

    public void print(boolean b) {
        write(b ? "true" : "false");
    }

    public void print(char c) {
        write(String.valueOf(c));
    }

    public void print(int i) {
        write(String.valueOf(i));
    }

    public void print(long l) {
        write(String.valueOf(l));
    }

    public void print(char[] s) {
        write(new String(s));
    }

    public void print(String s) {
        write(s == null ? "null" : s);
    }

    public void print(Object obj) {
        write(String.valueOf(obj));
    }

    public void println() {
        newLine();
    }

    public void println(boolean x) {
        synchronized (this) {
            print(x);
            newLine();
        }
    }

    public void println(char x) {
        synchronized (this) {
            print(x);
            newLine();
        }
    }

    public void println(int x) {
        synchronized (this) {
            print(x);
            newLine();
        }
    }

    public void println(long x) {
        synchronized (this) {
            print(x);
            newLine();
        }
    }

    public void println(char[] x) {
        synchronized (this) {
            print(x);
            newLine();
        }
    }

    public void println(String x) {
        synchronized (this) {
            print(x);
            newLine();
        }
    }

    public void println(Object x) {
        synchronized (this) {
            print(x);
            newLine();
        }
    }
}
