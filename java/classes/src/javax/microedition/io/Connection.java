package javax.microedition.io;

import java.io.IOException;

public interface Connection {
    public abstract void close() throws IOException;
}
