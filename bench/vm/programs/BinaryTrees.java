// Allocation and collection: many short-lived binary trees beside one long-lived one.
public class BinaryTrees {
    static class Node {
        Node left, right;
        Node(Node l, Node r) { left = l; right = r; }
        int check() { return left == null ? 1 : 1 + left.check() + right.check(); }
    }

    static Node make(int depth) {
        return depth == 0 ? new Node(null, null) : new Node(make(depth - 1), make(depth - 1));
    }

    public static void main(String[] args) {
        Node longLived = make(14);
        long total = 0;
        for (int d = 4; d <= 14; d += 2) {
            int iterations = 1 << (14 - d + 4);
            for (int i = 0; i < iterations; i++) total += make(d).check();
        }
        System.out.println("total " + total + " long " + longLived.check());
    }
}
