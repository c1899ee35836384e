// Placeholder: shared test fixtures of the system layer.
