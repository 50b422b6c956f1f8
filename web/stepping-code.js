// The page's code for stepping, fetched at the first Step
// (program-controls.js): its modules, each named here once, and what they
// export, as the global object steppingCode.
export * from './values.js';
// The library's types as a learner knows them: the list, then each formatter.
export * from './formatters/index.js';
export * from './formatters/string.js';
export * from './formatters/vector.js';
export * from './formatters/array.js';
export * from './formatters/unique-ptr.js';
export * from './formatters/shared-ptr.js';
export * from './formatters/list.js';
export * from './formatters/map.js';
export * from './formatters/set.js';
export * from './formatters/ordered-tree.js';
export * from './snapshot.js';
export * from './memory-panel.js';
export * from './memory-picture.js';
export * from './stops-list.js';
export * from './stepper.js';
export * from './stop-link.js';
export * from './stop-navigation.js';
export * from './faults.js';
export * from './line-effect.js';
