"""A Python-level call that a long C++ wait makes now and then, so that an exception sent to its
thread (PyThreadState_SetAsyncExc) is raised there."""


def poll():
    pass
