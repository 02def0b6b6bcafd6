// Replaced by the world library.
