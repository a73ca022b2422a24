// Deliverable libraries are linked from their _impl archive.
