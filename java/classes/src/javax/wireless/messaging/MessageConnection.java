package javax.wireless.messaging;

import java.io.IOException;
import java.io.InterruptedIOException;

import javax.microedition.io.Connection;

public interface MessageConnection extends Connection {
    public static final String TEXT_MESSAGE = "text";
    public static final String BINARY_MESSAGE = "binary";

    public Message newMessage(String type);

    public Message newMessage(String type, String address);

    public void send(Message msg) throws IOException, InterruptedIOException;

    public Message receive() throws IOException, InterruptedIOException;

    public void setMessageListener(MessageListener l) throws IOException;

    public int numberOfSegments(Message msg);
}
