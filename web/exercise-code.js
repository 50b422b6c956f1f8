// The page's code for the exercises, fetched when a mode is first turned on
// or a link names one (exercise-switch.js): its modules, each named here
// once, and what they export, as the global object exerciseCode.
export * from './exercise-answers.js';
export * from './exercise-predict.js';
export * from './exercise-fill.js';
export * from './exercises.js';
