package javax.wireless.messaging;

public interface MessageListener {
    public void notifyIncomingMessage(MessageConnection conn);
}
