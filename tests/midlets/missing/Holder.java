/** The only class of a suite whose MIDlet line names a class it does not have. */
public class Holder {
}
